// One put, read and remove round on one thread; and the delay from a post on one thread to its
// dispatch on another, as the driver's thread and the program's loop see it.
#include "transport/Circbuf.h"
#include "transport/callback/CircbufPut.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

void BM_PutReadRemove(benchmark::State& state)
{
    PCircularBuffer buffer = CircbufAlloc(500);
    TMidiInputBufferItem in{1, 0x643C90, nullptr}, out{};
    for (auto _ : state) {
        CircbufPutEvent(buffer, &in);
        CircbufReadEvent(buffer, &out);
        CircbufRemoveEvent(buffer);
        benchmark::DoNotOptimize(out);
        ++in.timestamp;
    }
    CircbufFree(buffer);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PutReadRemove);

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_PostToDispatchDelay(benchmark::State& state)
{
    std::vector<double> delaysUs;
    delaysUs.reserve(1 << 20);
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> handled{0};
    const HWND window = AllocateHWnd([&](TMessage& m) {
        delaysUs.push_back(static_cast<double>(NowNs() - static_cast<std::int64_t>(m.WParam)) / 1000.0);
        handled.fetch_add(1, std::memory_order_release);
    });
    std::thread loop([&] {
        while (!stop.load(std::memory_order_acquire))
            if (WaitForPostedMessage(10))
                DispatchPostedMessages();
    });

    std::uint64_t posted = 0;
    for (auto _ : state) {
        PostMessage(window, 1, static_cast<WPARAM>(NowNs()), 0);
        ++posted;
        // One message at a time: the loop sleeps in poll between them, as it does between notes.
        while (handled.load(std::memory_order_acquire) < posted)
            std::this_thread::yield();
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.ResumeTiming();
    }
    stop.store(true);
    loop.join();
    DeallocateHWnd(window);

    std::sort(delaysUs.begin(), delaysUs.end());
    if (!delaysUs.empty()) {
        state.counters["median_us"] = delaysUs[delaysUs.size() / 2];
        state.counters["p99_us"] = delaysUs[delaysUs.size() * 99 / 100];
    }
}
BENCHMARK(BM_PostToDispatchDelay)->Iterations(20000)->UseRealTime();

} // namespace
