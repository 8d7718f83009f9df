#pragma once
// The futex calls that the message loops and their hand-overs sleep and wake on: a 32-bit word
// private to the process. Safe on a delivery thread: no allocation, no lock.

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <optional>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

inline namespace keyshaper_platform {

// Wakes every thread waiting on the word.
inline void FutexWakeAll(std::atomic<std::uint32_t>& word) noexcept
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr,
              nullptr, 0);
}

// Sleeps while the word holds `expected`, for `limit` at most (none: until woken); it may also
// return early, so the caller looks at the word again.
inline void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected,
                      std::optional<std::chrono::nanoseconds> limit) noexcept
{
    timespec timeout{};
    if (limit) {
        const auto ns = std::max(limit->count(), std::chrono::nanoseconds::rep{0});
        timeout = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT | FUTEX_PRIVATE_FLAG, expected,
              limit ? &timeout : nullptr, nullptr, 0);
}

} // namespace keyshaper_platform
