// Messages per second through input component, filter and output component on test cables,
// with the driver on another thread pacing messages at a fixed rate and Capacity 500.
// Counters: overflows (0 means the rate is sustained) and the program thread's CPU time per message.
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/midi/MidiApi.h"
#include "TestMidiBackend.h"
#include "PlainFilter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include <time.h>

namespace {

// Counts the calling thread alone, so the driver thread's busy waiting stays out of the result.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The benchmark argument is the rate in messages a second: 100000 gives 50000 messages over half a
// second. This thread plays the program and dispatches, while the driver thread injects.
void BM_LivePathAtRate(benchmark::State& state)
{
    InstallTestMidi();
    std::iota(Vel.begin(), Vel.end(), 0);
    const auto rate = static_cast<double>(state.range(0));
    const auto messages = static_cast<std::uint64_t>(rate / 2);  // half a second of playing

    for (auto _ : state) {
        TMidiInput input(nullptr);
        TMidiOutput output(nullptr);
        input.SetCapacity(500);
        output.SetProductName("Virtual 2");
        std::uint64_t overflows = 0;
        input.SetOnMidiInput([&](TObject* sender) { FilterMidiInput(dynamic_cast<TMidiInput&>(*sender), output); });
        input.SetOnOverflow([&](TObject*) { ++overflows; });
        input.Open();
        input.Start();
        output.Open();

        std::atomic<bool> done{false};
        std::thread driver([&] {
            const auto start = std::chrono::steady_clock::now();
            for (std::uint64_t i = 0; i < messages; ++i) {
                // Each due time is reckoned from the start, not from the message before, so a late
                // message does not delay those after it. Message 1000 at 100000 a second is due at
                // 10 ms.
                const auto due = start + std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * static_cast<double>(i) / rate));
                // Spins instead of sleeping because the gaps are too short for a sleep to hit: at
                // 1600000 a second they are 625 ns.
                while (std::chrono::steady_clock::now() < due) {
                }
                // The velocity runs from 1 to 127 and skips 0, since a note-on with velocity 0
                // means note-off.
                const std::uint8_t note[3] = {0x90, static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>(1 + i % 127)};
                TestMidi().Inject(0, note);
            }
            done.store(true);
        });
        const double cpuBefore = ThreadCpuSeconds();
        // done is tested before the count, and it is set only after the last injection. An empty
        // buffer seen after that means no more input will follow; the other order could miss a
        // message injected between the two tests.
        while (!done.load() || input.GetEventCount() > 0) {
            if (WaitForPostedMessage(1))
                DispatchPostedMessages();
            TestMidi().TakeSent(1);
        }
        driver.join();
        // Handles what was posted after the loop's last dispatch, so that this work is still
        // within the measured CPU time.
        DispatchPostedMessages();
        const double cpu = ThreadCpuSeconds() - cpuBefore;
        TestMidi().TakeSent(1);
        input.Close();
        output.Close();
        DispatchPostedMessages();
        state.counters["overflows"] = static_cast<double>(overflows);
        // 0.05 seconds of CPU for 50000 messages gives 1000 ns each.
        state.counters["cpu_ns_per_msg"] = cpu * 1e9 / static_cast<double>(messages);
    }
}
// The pacing fixes how long a run takes, so one iteration per rate is enough, and real time is
// reported because CPU time would leave out the waiting.
BENCHMARK(BM_LivePathAtRate)
    ->Arg(10'000)->Arg(100'000)->Arg(200'000)->Arg(400'000)->Arg(800'000)->Arg(1'600'000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
