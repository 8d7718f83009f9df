#pragma once
// The latest value a non-realtime thread made, handed to the audio thread without a lock and
// without waiting on either side: a triple buffer. The writer fills its own slot and swaps it into
// the middle; the audio thread, at the start of a cycle, swaps the middle into its own slot when
// the middle holds something new. One writer at a time, one reader.

#include <array>
#include <atomic>

template <class Value>
class TCurveHandOver {
public:
    // The writer's slot, to fill before Publish.
    Value& Back() { return slots_[back_]; }
    void Publish() { back_ = middle_.exchange(back_ | Fresh, std::memory_order_acq_rel) & Index; }

    // The newest value published since the last Take, or nothing; it stays valid until the next Take.
    const Value* Take()
    {
        if (!(middle_.load(std::memory_order_acquire) & Fresh))
            return nullptr;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & Index;
        return &slots_[front_];
    }

private:
    static constexpr unsigned Index = 3;
    static constexpr unsigned Fresh = 4;
    std::array<Value, 3> slots_{};
    std::atomic<unsigned> middle_{1};
    unsigned back_ = 0;   // the writer's
    unsigned front_ = 2;  // the audio thread's
    static_assert(std::atomic<unsigned>::is_always_lock_free);
};
