// Floods tapbox with note-ons at rising rates over JACK and counts what comes back.
//   keyshaper_flood <tapbox-pid> [seconds-per-rate] [rates...]
// Connects flood:out to keyshaper:midi_in and keyshaper:midi_out to flood:in (tapbox set to its
// own ports), sends evenly spread note-ons for each rate, and prints sent, received, lost, and
// tapbox's CPU use (user + system, from /proc) during the run.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Shared between the main thread, which sets perFrame and reads the counts, and JACK's process
// thread, which does the sending. owed is a plain double because only Process touches it.
struct Flood {
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<double> perFrame{0};  // messages to send per frame
    double owed = 0;                  // process thread's
    std::atomic<std::uint64_t> sent{0}, received{0};
};

// Runs once per JACK cycle on the realtime thread, so it only does arithmetic, port buffer calls
// and atomic operations, with no locks or allocation.
int Process(jack_nframes_t frames, void* arg)
{
    auto& f = *static_cast<Flood*>(arg);
    void* out = jack_port_get_buffer(f.out, frames);
    jack_midi_clear_buffer(out);
    // The fraction of a message left over is carried to the next cycle, which keeps the average
    // rate exact. At 10000 messages a second, 48000 Hz and 256 frames, a cycle is due 53.33
    // messages: 53 go out and 0.33 stays owed.
    f.owed += f.perFrame.load(std::memory_order_relaxed) * frames;
    const auto now = static_cast<std::uint64_t>(f.owed);
    f.owed -= static_cast<double>(now);
    std::uint64_t sent = 0;
    for (std::uint64_t i = 0; i < now; ++i) {
        const jack_midi_data_t note[3] = {0x90, static_cast<jack_midi_data_t>(i & 0x7F), 100};
        // Spreads the notes over the cycle in rising time order, as JACK requires: with 256 frames
        // and 4 notes the offsets are 0, 64, 128 and 192. A full buffer ends the loop; the notes
        // that did not fit are not counted as sent, nor carried over, since owed has already been
        // reduced.
        if (jack_midi_event_write(out, static_cast<jack_nframes_t>(i * frames / now), note, 3) != 0)
            break;
        ++sent;
    }
    f.sent.fetch_add(sent, std::memory_order_relaxed);
    void* in = jack_port_get_buffer(f.in, frames);
    f.received.fetch_add(jack_midi_get_event_count(in), std::memory_order_relaxed);
    return 0;
}

// Gives the CPU time a process has used since it started, so a caller takes the difference of two
// readings. A process that is gone leaves too few fields and gives 0.
double CpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    std::vector<std::string> fields;
    while (stat >> field)
        fields.push_back(field);
    if (fields.size() < 15)
        return 0;
    // Counting from zero, fields 13 and 14 are utime and stime in clock ticks. With 100 ticks a
    // second, 250 ticks make 2.5 seconds.
    return (std::stod(fields[13]) + std::stod(fields[14])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: keyshaper_flood <tapbox-pid> [seconds] [rates...]\n");
        return 2;
    }
    const int pid = std::atoi(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3;
    std::vector<double> rates;
    for (int i = 3; i < argc; ++i)
        rates.push_back(std::atof(argv[i]));
    if (rates.empty())
        rates = {1000, 10000, 50000, 100000, 200000, 400000};

    jack_set_error_function([](const char*) {});  // a full port buffer is what this measures
    // With JackNoStartServer the call fails when no server is running, instead of launching one.
    jack_client_t* client = jack_client_open("flood", JackNoStartServer, nullptr);
    if (!client)
        return 1;
    Flood flood;
    flood.out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    flood.in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, Process, &flood);
    // JACK connects only the ports of an active client, so this comes before jack_connect. From
    // here on Process runs, but it sends nothing while perFrame is 0.
    jack_activate(client);
    if (jack_connect(client, "flood:out", "keyshaper:midi_in") || jack_connect(client, "keyshaper:midi_out", "flood:in")) {
        std::fprintf(stderr, "cannot connect to keyshaper's ports\n");
        return 1;
    }
    const double rate = jack_get_sample_rate(client);
    std::printf("%10s %10s %10s %10s %8s\n", "msgs/s", "sent", "received", "lost", "cpu %");
    for (const double r : rates) {
        // The counters run on through all rates, so each row is the difference from these starting
        // values. They are read while perFrame is still 0, before any note of this rate goes out.
        const std::uint64_t sent0 = flood.sent.load(), received0 = flood.received.load();
        const double cpu0 = CpuSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        // Turns messages per second into messages per frame: 10000 at 48000 Hz is about 0.208.
        flood.perFrame.store(r / rate);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        flood.perFrame.store(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the last ones through
        // Taken after the 300 ms pause, so that it spans the same time as the CPU difference. The
        // percentage is therefore an average that includes the pause.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::uint64_t sent = flood.sent.load() - sent0, received = flood.received.load() - received0;
        // Lost is computed as a signed number, because it goes below zero when more events come
        // back than were sent.
        std::printf("%10.0f %10llu %10llu %10lld %8.1f\n", r, static_cast<unsigned long long>(sent),
                    static_cast<unsigned long long>(received), static_cast<long long>(sent) - static_cast<long long>(received),
                    100 * (CpuSeconds(pid) - cpu0) / elapsed);
        std::fflush(stdout);
    }
    jack_client_close(client);
    return 0;
}
