#pragma once
// Looks at the JACK graph from a short-lived client of its own, as a patchbay would.

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <utility>

// Runs the look with a client; false when no server answers.
inline bool LookAtJack(const std::function<bool(jack_client_t*)>& look)
{
    jack_client_t* probe = jack_client_open("look", JackNoStartServer, nullptr);
    if (!probe)
        return false;
    const bool seen = look(probe);
    jack_client_close(probe);
    return seen;
}

inline bool JackPortExists(const char* name)
{
    return LookAtJack([&](jack_client_t* c) { return jack_port_by_name(c, name) != nullptr; });
}

// Waits until every named port is there (or, `present` false, none is), looking through one
// client for the whole wait: a client opened and closed a hundred times a second now and then
// deadlocks inside libjack on a loaded machine. false when the bound passed first, or no server
// answers.
inline bool WaitForJackPorts(std::initializer_list<const char*> names, bool present = true,
                             std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    return LookAtJack([&](jack_client_t* c) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            bool all = true;
            for (const char* name : names)
                all = all && (jack_port_by_name(c, name) != nullptr) == present;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

// True once keyshaper's ports exist and are wired to the two given ports (none given: just exist).
inline bool KeyshaperWired(const char* from = nullptr, const char* to = nullptr)
{
    return LookAtJack([&](jack_client_t* c) {
        const jack_port_t* in = jack_port_by_name(c, "keyshaper:midi_in");
        const jack_port_t* out = jack_port_by_name(c, "keyshaper:midi_out");
        return in && out && (!from || jack_port_connected_to(in, from)) && (!to || jack_port_connected_to(out, to));
    });
}

// Wires each (from, to) pair as a patchbay would, trying again until JACK takes them all (a
// host's ports are there before its client is active, and JACK wires active ones only); a wire
// already made counts. false when the bound passed first.
inline bool WireWhenReady(std::initializer_list<std::pair<const char*, const char*>> wires,
                          std::chrono::seconds bound = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const bool wired = LookAtJack([&](jack_client_t* c) {
            bool all = true;
            for (const auto& [from, to] : wires) {
                const int result = jack_connect(c, from, to);
                all = all && (result == 0 || result == EEXIST);
            }
            return all;
        });
        if (wired)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
