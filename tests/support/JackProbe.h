#pragma once
// Looks at the JACK graph from a short-lived client of its own, as a patchbay would.

#include <jack/jack.h>

#include <functional>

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

// True once keyshaper's ports exist and are wired to the two given ports (none given: just exist).
inline bool KeyshaperWired(const char* from = nullptr, const char* to = nullptr)
{
    return LookAtJack([&](jack_client_t* c) {
        const jack_port_t* in = jack_port_by_name(c, "keyshaper:midi_in");
        const jack_port_t* out = jack_port_by_name(c, "keyshaper:midi_out");
        return in && out && (!from || jack_port_connected_to(in, from)) && (!to || jack_port_connected_to(out, to));
    });
}
