// Counts the notes a path loses and repeats: sends note-ons, each one of its own (channel, key and
// velocity say which), spread over the cycles, and counts what comes back.
//   keyshaper_notecount <notes> [per-cycle]
// Its ports are notecount:out and notecount:in; it waits until both are connected, sends, waits a
// second for stragglers, and prints "sent N lost L repeated R late-cycles X".
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Shared by the main thread and JACK's threads. The plain members are set before the client is
// activated and not changed afterwards; what changes while it runs is atomic.
struct Counter {
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::size_t total = 0;
    std::size_t perCycle = 4;
    std::atomic<bool> sending{false};
    std::atomic<std::size_t> sent{0};
    // One counter per note, indexed by the note's number, so a loss shows as 0 and a repeat as
    // more than 1.
    std::vector<std::atomic<std::uint32_t>> seen;
    std::atomic<std::uint64_t> xruns{0};
};

// Note i as a message: velocity 1 to 127, then key, then channel.
void Encode(std::size_t i, jack_midi_data_t* m)
{
    // Note 0 is channel 0, key 0, velocity 1; note 127 moves to key 1; note 16257 is channel 1,
    // key 0, velocity 2. Velocity 0 is left out because it would mean note-off.
    m[0] = static_cast<jack_midi_data_t>(0x90 | (i / (127 * 128)) % 16);
    m[1] = static_cast<jack_midi_data_t>((i / 127) % 128);
    m[2] = static_cast<jack_midi_data_t>(1 + i % 127);
}

// The exact inverse of Encode: 0x91, 0, 2 gives (1 * 128 + 0) * 127 + 1 = 16257. The velocity must
// not be 0, or the subtraction wraps round; Process checks that first.
std::size_t Decode(const jack_midi_data_t* m)
{
    return (std::size_t{m[0] & 0x0Fu} * 128 + m[1]) * 127 + (m[2] - 1u);
}

int Process(jack_nframes_t frames, void* arg)
{
    auto& c = *static_cast<Counter*>(arg);
    void* out = jack_port_get_buffer(c.out, frames);
    jack_midi_clear_buffer(out);
    if (c.sending.load()) {
        // Only this thread writes sent, so a relaxed load gives its own last value.
        std::size_t next = c.sent.load(std::memory_order_relaxed);
        for (std::size_t k = 0; k < c.perCycle && next < c.total; ++k, ++next) {
            // Offsets rise through the cycle as JACK requires: 256 frames and 4 notes give 0, 64,
            // 128 and 192.
            jack_midi_data_t* m = jack_midi_event_reserve(out, static_cast<jack_nframes_t>(k * frames / c.perCycle), 3);
            // When the buffer is full, next stays at the note that did not fit, and the following
            // cycle tries it again. A full port buffer here therefore slows the sending but is not
            // counted as a loss.
            if (!m)
                break;
            Encode(next, m);
        }
        c.sent.store(next, std::memory_order_relaxed);
    }
    void* in = jack_port_get_buffer(c.in, frames);
    for (jack_nframes_t i = 0; i < jack_midi_get_event_count(in); ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) == 0 && event.size == 3 && (event.buffer[0] & 0xF0) == 0x90 &&
            event.buffer[2] != 0) {
            const std::size_t seq = Decode(event.buffer);
            // A note-on from elsewhere, or one altered on the way, can decode to a number beyond
            // this run; it is ignored rather than written outside seen.
            if (seq < c.seen.size())
                c.seen[seq].fetch_add(1, std::memory_order_relaxed);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: keyshaper_notecount <notes> [per-cycle]\n");
        return 2;
    }
    Counter c;
    // 16 channels, 128 keys and 127 velocities give 260096 distinct notes. Beyond that the numbers
    // would start over and count as repeats.
    c.total = std::min<std::size_t>(std::strtoull(argv[1], nullptr, 10), 16 * 128 * 127);
    if (argc > 2)
        c.perCycle = std::strtoull(argv[2], nullptr, 10);
    // Must be sized before activation, since Process indexes it from another thread and atomics
    // cannot be moved to grow the vector later.
    c.seen = std::vector<std::atomic<std::uint32_t>>(c.total);
    jack_client_t* client = jack_client_open("notecount", JackNoStartServer, nullptr);
    if (!client) {
        std::fprintf(stderr, "keyshaper_notecount: no JACK server\n");
        return 1;
    }
    c.out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    c.in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The conditions are evaluated left to right, so activation comes last, when the ports and
    // both callbacks are in place. JACK does not accept a new callback on an active client.
    if (!c.out || !c.in || jack_set_process_callback(client, Process, &c) != 0 ||
        jack_set_xrun_callback(
            client,
            [](void* arg) {
                static_cast<Counter*>(arg)->xruns.fetch_add(1);
                return 0;
            },
            &c) != 0 ||
        jack_activate(client) != 0) {
        std::fprintf(stderr, "keyshaper_notecount: JACK refused the client\n");
        return 1;
    }
    // Waits at most 200 times 50 ms, which is 10 seconds, and then goes on even without both
    // connections; the notes that cannot come back then count as lost.
    for (int waited = 0; waited < 200 && (!jack_port_connected(c.out) || !jack_port_connected(c.in)); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.sending.store(true);
    while (c.sent.load() < c.total)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::size_t lost = 0, repeated = 0;
    for (const auto& n : c.seen) {
        const auto times = n.load();
        // A note never seen adds 1 to lost; one seen three times adds 2 to repeated, as the first
        // arrival is the expected one.
        lost += times == 0;
        repeated += times > 1 ? times - 1 : 0;
    }
    // The late cycles are counted from activation on, so those during the wait for connections are
    // included.
    std::printf("sent %zu lost %zu repeated %zu late-cycles %llu\n", c.total, lost, repeated,
                static_cast<unsigned long long>(c.xruns.load()));
    jack_client_close(client);
    return 0;
}
