// The measured pass-through for bench/jack_latency.sh.
//   keyshaper_passthrough          the program's path: driver callback, circular buffer, posted
//                                  message, input component, filter (identity curve), output
//                                  component; ports keyshaper:midi_in and keyshaper:midi_out.
//   keyshaper_passthrough --direct a plain JACK client "direct" copying in to out in the same cycle.
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/midi/MidiApi.h"
#include "PlainFilter.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>

namespace {

// Set by the signal handlers and polled by both run loops, so that the closing calls happen on the
// main thread and not inside a handler.
std::atomic<bool> stopRequested{false};

// The baseline to compare the components with: the copying is done wholly inside the JACK
// callback, and this thread only waits for the stop request.
int RunDirect()
{
    jack_client_t* client = jack_client_open("direct", JackNoStartServer, nullptr);
    if (!client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    // Lives on this function's stack while the callback uses it through a pointer; that holds
    // because the client is closed before the function returns.
    struct Ports {
        jack_port_t* in;
        jack_port_t* out;
    } ports{jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0),
            jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0)};
    jack_set_process_callback(
        client,
        [](jack_nframes_t frames, void* arg) {
            auto* p = static_cast<Ports*>(arg);
            void* in = jack_port_get_buffer(p->in, frames);
            void* out = jack_port_get_buffer(p->out, frames);
            // JACK needs a MIDI output buffer cleared in every cycle before anything is written to
            // it.
            jack_midi_clear_buffer(out);
            for (jack_nframes_t i = 0; i < jack_midi_get_event_count(in); ++i) {
                jack_midi_event_t event;
                jack_midi_event_get(&event, in, i);
                // Keeping event.time leaves each event at its own frame within the cycle, so the
                // copy adds no delay. The input delivers events in time order, which is also the
                // order that writing needs.
                jack_midi_event_write(out, event.time, event.buffer, event.size);
            }
            return 0;
        },
        &ports);
    jack_activate(client);
    while (!stopRequested.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    jack_client_close(client);
    return 0;
}

// The main thread serves as the program's message loop here: input passes on only while this loop
// dispatches posted messages.
int RunComponents()
{
    if (!UseMidiBackend("jack")) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    // Each entry gets its own index, so entry 5 holds 5 and a lookup changes nothing.
    std::iota(Vel.begin(), Vel.end(), 0);
    velmodefrag = 0;
    TMidiInput input(nullptr);
    TMidiOutput output(nullptr);
    input.SetProductName("keyshaper:midi_in");
    output.SetProductName("keyshaper:midi_out");
    input.SetCapacity(500);
    // The handler holds output by reference, so it must not run once output is gone; both
    // components are closed before the function ends. The cast to a reference throws if the sender
    // is not a TMidiInput.
    input.SetOnMidiInput([&](TObject* sender) { FilterMidiInput(dynamic_cast<TMidiInput&>(*sender), output); });
    input.Open();
    input.Start();
    output.Open();
    // Success is judged by the states after opening, and both ports must be open before "ready" is
    // printed.
    if (input.State() != misOpen || output.State() != mosOpen) {
        std::fprintf(stderr, "could not open the ports\n");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a script waiting for this line would not
    // see it in time.
    std::fflush(stdout);
    // The limit on the wait lets the loop look at stopRequested again even when no message
    // arrives.
    while (!stopRequested.load())
        if (WaitForPostedMessage(50))
            DispatchPostedMessages();
    input.Close();
    output.Close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, [](int) { stopRequested.store(true); });
    std::signal(SIGINT, [](int) { stopRequested.store(true); });
    // Only the first argument is compared; anything other than --direct runs the components.
    return argc > 1 && std::strcmp(argv[1], "--direct") == 0 ? RunDirect() : RunComponents();
}
