// The callback driven from a second thread as a driver would, while this thread drains.
#include "AllocationCounter.h"
#include "transport/Circbuf.h"
#include "transport/callback/MidiHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs a producer thread that feeds midiHandler numbered notes in bursts while the test thread
// dispatches the posted messages and drains a 16-entry buffer. After a burst the producer waits
// until its notifications were dispatched, so the message queue stays bounded while the buffer can
// still overflow. The number travels in both data and timestamp, which lets the drain check order
// and content, and the totals must account for each call as stored or overflowed.
constexpr std::uint32_t Messages = 1'000'000;
constexpr std::uint32_t Burst = 64;  // four times the buffer: every burst overflows unless drained fast

TEST(TransportConcurrency, EveryStoredEntryComesOutOnceInOrderAndNothingIsUnaccounted)
{
    const GlobalMemoryCounts before = GlobalMemoryStats();
    PCircularBuffer buffer = CircbufAlloc(16);
    ASSERT_NE(buffer, nullptr);

    // The producer reads this counter too, so it is atomic; the two plain totals below are touched
    // by the test thread alone, which dispatches the messages.
    std::atomic<std::uint64_t> notified{0};
    std::uint64_t dataPosts = 0, overflowPosts = 0;
    const HWND window = AllocateHWnd([&](TMessage& m) {
        dataPosts += m.Msg == MIM_DATA;
        overflowPosts += m.Msg == MIM_OVERFLOW;
        notified.fetch_add(1, std::memory_order_release);
    });
    TMidiCtlInfo info{};
    info.PBuffer = buffer;
    info.hWindow = window;

    std::atomic<bool> producerDone{false};
    // Starts at 1 so that the check for 0 fails if the producer does not write it.
    std::size_t producerAllocations = 1;
    std::thread producer([&] {
        const CountAllocationsOnThisThread allocations;
        for (std::uint32_t seq = 0; seq < Messages;) {
            for (std::uint32_t i = 0; i < Burst && seq < Messages; ++i, ++seq)
                midiHandler(1, MIM_DATA, reinterpret_cast<DWORD_PTR>(&info), 0x90 | (DWORD_PTR{seq} << 8), seq);
            // Keep the posted-message queue from filling: wait until this burst was dispatched.
            while (notified.load(std::memory_order_acquire) < seq)
                std::this_thread::yield();
        }
        producerAllocations = allocations.count();
        producerDone.store(true, std::memory_order_release);
    });

    std::uint64_t stored = 0;
    std::int64_t last = -1;
    bool ordered = true;
    auto drain = [&] {
        TMidiInputBufferItem item{};
        while (CircbufReadEvent(buffer, &item)) {
            const auto seq = static_cast<std::int64_t>(item.data >> 8);
            // Gaps are allowed, since overflowed numbers are missing, but repeats and reversals
            // are not. Number 3 travels as 0x390, and the shift gives back 3.
            ordered = ordered && seq > last && item.timestamp == static_cast<std::uint32_t>(seq) && (item.data & 0xFF) == 0x90;
            last = seq;
            ++stored;
            ASSERT_TRUE(CircbufRemoveEvent(buffer));
        }
    };
    while (!producerDone.load(std::memory_order_acquire)) {
        WaitForPostedMessage(1);
        DispatchPostedMessages();
        drain();
    }
    producer.join();
    // With the producer finished, one more pass collects whatever the loop left behind.
    DispatchPostedMessages();
    drain();

    EXPECT_TRUE(ordered);
    EXPECT_EQ(producerAllocations, 0u) << "the handler path allocated";
    EXPECT_EQ(stored + overflowPosts, Messages);
    EXPECT_EQ(dataPosts, stored);
    EXPECT_GT(overflowPosts, 0u) << "the bursts were meant to overflow the buffer";
    EXPECT_GT(stored, 0u);
    EXPECT_EQ(PostedMessagesLost(), 0u);

    DeallocateHWnd(window);
    CircbufFree(buffer);
    EXPECT_EQ(GlobalMemoryStats(), before);
}

} // namespace
