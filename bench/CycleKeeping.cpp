// Whether a path keeps its notes in their cycle: a keyboard and a synth in one JACK client.
//   keyshaper_cyclekeeping <notes>
// Ports keeper:out and keeper:in; once both are connected it sends one note-on every other cycle
// (each its own channel, key and velocity), at a frame of its own, and measures each answer's
// round trip in frames. A same-cycle path answers every note at the round trip of the graph's
// cycle (the quickest seen): a note that comes back any later missed its cycle (it is late), one a
// period or more later missed it by a whole period. Prints one line:
//   sent N received R late L (a period or more P) average A frames quickest Q late-cycles X
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct Keeper {
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::size_t total = 0;
    std::atomic<bool> sending{false};
    std::atomic<std::size_t> sent{0};
    std::uint64_t cycles = 0;
    // Per note: the frame time it left at, and the frame time it came back at (0: not yet).
    std::vector<jack_nframes_t> leftAt;
    std::vector<std::atomic<jack_nframes_t>> cameAt;
    std::atomic<std::uint64_t> repeated{0};
    std::atomic<std::uint64_t> lateCycles{0};
};

void Encode(std::size_t i, jack_midi_data_t* m)
{
    m[0] = static_cast<jack_midi_data_t>(0x90 | (i / (127 * 128)) % 16);
    m[1] = static_cast<jack_midi_data_t>((i / 127) % 128);
    m[2] = static_cast<jack_midi_data_t>(1 + i % 127);
}

std::size_t Decode(const jack_midi_data_t* m) { return (std::size_t{m[0] & 0x0Fu} * 128 + m[1]) * 127 + (m[2] - 1u); }

int Process(jack_nframes_t frames, void* arg)
{
    auto& k = *static_cast<Keeper*>(arg);
    const jack_nframes_t start = jack_last_frame_time(k.client);
    void* in = jack_port_get_buffer(k.in, frames);
    for (jack_nframes_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size != 3 || (event.buffer[0] & 0xF0) != 0x90)
            continue;
        const std::size_t note = Decode(event.buffer);
        if (note >= k.total)
            continue;
        jack_nframes_t expected = 0;
        if (!k.cameAt[note].compare_exchange_strong(expected, start + event.time))
            k.repeated.fetch_add(1);
    }
    void* out = jack_port_get_buffer(k.out, frames);
    jack_midi_clear_buffer(out);
    if (k.sending.load() && (k.cycles++ % 2) == 0) {
        const std::size_t i = k.sent.load();
        if (i < k.total) {
            // Frames spread over the cycle, so that an answer at the wrong frame shows.
            const jack_nframes_t frame = static_cast<jack_nframes_t>((i * 37) % frames);
            if (jack_midi_data_t* m = jack_midi_event_reserve(out, frame, 3)) {
                Encode(i, m);
                k.leftAt[i] = start + frame;
                k.sent.store(i + 1);
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Keeper k;
    k.total = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
    k.total = std::clamp<std::size_t>(k.total, 1, 16 * 128 * 127);
    k.leftAt.assign(k.total, 0);
    k.cameAt = std::vector<std::atomic<jack_nframes_t>>(k.total);
    k.client = jack_client_open("keeper", JackNoStartServer, nullptr);
    if (!k.client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    k.out = jack_port_register(k.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    k.in = jack_port_register(k.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!k.out || !k.in || jack_set_process_callback(k.client, Process, &k) != 0 ||
        jack_set_xrun_callback(
            k.client, [](void* arg) { static_cast<Keeper*>(arg)->lateCycles.fetch_add(1); return 0; }, &k) != 0 ||
        jack_activate(k.client) != 0) {
        std::fprintf(stderr, "JACK refused the client\n");
        return 1;
    }
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((jack_port_connected(k.out) == 0 || jack_port_connected(k.in) == 0) && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The graph applies a connection a cycle or two after it shows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t lateBefore = k.lateCycles.load();
    k.sending.store(true);
    while (k.sent.load() < k.total && std::chrono::steady_clock::now() < bound + std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    k.sending.store(false);
    const jack_nframes_t period = jack_get_buffer_size(k.client);
    std::vector<jack_nframes_t> trips;
    for (std::size_t i = 0; i < k.sent.load(); ++i)
        if (const jack_nframes_t came = k.cameAt[i].load(); came != 0)
            trips.push_back(came - k.leftAt[i]);
    const jack_nframes_t quickest = trips.empty() ? 0 : *std::min_element(trips.begin(), trips.end());
    const auto late = std::count_if(trips.begin(), trips.end(), [&](jack_nframes_t t) { return t > quickest; });
    const auto wholePeriod = std::count_if(trips.begin(), trips.end(), [&](jack_nframes_t t) { return t >= quickest + period; });
    double sum = 0;
    for (const jack_nframes_t t : trips)
        sum += t;
    std::printf("sent %zu received %zu late %ld (a period or more %ld) average %.2f frames quickest %u late-cycles %llu "
                "repeated %llu\n",
                k.sent.load(), trips.size(), static_cast<long>(late), static_cast<long>(wholePeriod),
                trips.empty() ? 0.0 : sum / static_cast<double>(trips.size()),
                quickest, static_cast<unsigned long long>(k.lateCycles.load() - lateBefore),
                static_cast<unsigned long long>(k.repeated.load()));
    jack_client_close(k.client);
    return 0;
}
