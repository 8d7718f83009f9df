#pragma once
// A thread of the test's own that runs as the program's MIDI thread does (realtime, just below
// JACK's clients, when the server is realtime) and wakes every millisecond. The wake-ups it got
// later than its bound are the moments this machine kept such a thread waiting, whatever the
// program did: a note that came late then says nothing of the program.

#include <jack/jack.h>
#include <jack/thread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

class WakeUpProbe {
public:
    WakeUpProbe(jack_client_t* client, std::chrono::microseconds bound) : client_(client), bound_(bound)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~WakeUpProbe()
    {
        stop_.store(true);
        thread_.join();
    }
    WakeUpProbe(const WakeUpProbe&) = delete;
    WakeUpProbe& operator=(const WakeUpProbe&) = delete;

    std::chrono::microseconds Bound() const { return bound_; }
    // The frame times of the wake-ups later than the bound.
    std::vector<jack_nframes_t> LateWakeUps() const
    {
        const std::size_t n = std::min(lateCount_.load(std::memory_order_acquire), lateAt_.size());
        return {lateAt_.begin(), lateAt_.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    std::chrono::microseconds Worst() const { return std::chrono::microseconds(worst_.load()); }

private:
    void Run()
    {
        if (jack_is_realtime(client_)) {
            sched_param param{};
            param.sched_priority = std::max(1, jack_client_real_time_priority(client_) - 1);
            ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
        }
        constexpr long Step = 1'000'000;  // nanoseconds
        timespec next{};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        while (!stop_.load(std::memory_order_relaxed)) {
            next.tv_nsec += Step;
            if (next.tv_nsec >= 1'000'000'000) {
                next.tv_nsec -= 1'000'000'000;
                ++next.tv_sec;
            }
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
            }
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const std::int64_t lateUs =
                ((now.tv_sec - next.tv_sec) * 1'000'000'000 + (now.tv_nsec - next.tv_nsec)) / 1000;
            if (lateUs > worst_.load(std::memory_order_relaxed))
                worst_.store(lateUs);
            if (lateUs > bound_.count()) {
                const std::size_t n = lateCount_.load(std::memory_order_relaxed);
                if (n < lateAt_.size())
                    lateAt_[n] = jack_frame_time(client_);
                lateCount_.store(n + 1, std::memory_order_release);
                next = now;  // one stall is one late wake-up, not a run of them
            }
        }
    }

    jack_client_t* client_;
    const std::chrono::microseconds bound_;
    std::atomic<bool> stop_{false};
    std::array<jack_nframes_t, 4096> lateAt_{};
    std::atomic<std::size_t> lateCount_{0};
    std::atomic<std::int64_t> worst_{0};
    std::thread thread_;
};
