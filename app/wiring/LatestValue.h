#pragma once
// The latest value one thread publishes and another reads, without a lock either could wait on:
// three slots, one the writer fills, one the reader holds, and the one between them, swapped
// whole. The reader always has a whole value, the newest the writer finished.

#include <array>
#include <atomic>
#include <cstdint>

template <class T>
class TLatestValue {
public:
    // On the writing thread: fill this, then Publish.
    T& Back() noexcept { return slots_[back_]; }
    void Publish() noexcept { back_ = middle_.exchange(back_ | Fresh, std::memory_order_acq_rel) & Index; }

    // On the reading thread: the newest value published (the last one taken, when none came since).
    const T& Take() noexcept
    {
        if (middle_.load(std::memory_order_relaxed) & Fresh)
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & Index;
        return slots_[front_];
    }

private:
    static constexpr std::uint8_t Fresh = 4;
    static constexpr std::uint8_t Index = 3;
    std::array<T, 3> slots_{};
    std::uint8_t back_ = 0;                 // the writer's
    std::uint8_t front_ = 1;                // the reader's
    std::atomic<std::uint8_t> middle_{2};   // between them, Fresh once published and not taken
};
