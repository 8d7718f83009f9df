#pragma once
// The notes the filter played, on their way from the MIDI thread to the windows: one writer, one
// reader, fixed room, no lock. When the windows fall that far behind, the newest notes are the
// ones not kept, and counted.

#include "velocity/PlayedVelocities.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class TPlayedNoteQueue {
public:
    static constexpr std::size_t Capacity = 4096;

    // On the MIDI thread.
    void Push(std::uint8_t key, std::uint8_t in, std::uint8_t out) noexcept
    {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= Capacity) {
            notKept_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        notes_[tail % Capacity] = {in, out, key};
        tail_.store(tail + 1, std::memory_order_release);
    }

    // On the window thread: every note waiting, oldest first, into `played`.
    std::size_t MoveInto(TPlayedVelocities& played) noexcept
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        for (std::size_t i = head; i != tail; ++i)
            played.Record(notes_[i % Capacity].In, notes_[i % Capacity].Out, notes_[i % Capacity].Key);
        head_.store(tail, std::memory_order_release);
        return tail - head;
    }

    std::uint64_t NotKept() const noexcept { return notKept_.load(std::memory_order_relaxed); }

private:
    std::array<TPlayedNote, Capacity> notes_{};
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::atomic<std::size_t> head_{0};
    std::atomic<std::uint64_t> notKept_{0};
};
