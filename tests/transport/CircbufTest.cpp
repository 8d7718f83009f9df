/*
 * Checks the circular buffer of MIDI entries through its calls and its record fields: creation,
 * filling, reading, removing, wrapping and release. A test makes its buffer through the fixture,
 * which remembers the pointer and frees it afterwards, so the memory counts taken at construction
 * must match again at the end. Reading copies the oldest entry without consuming it; a separate
 * remove call moves past it, so the tests drain with the two as a pair. Small capacities bring the
 * wrap and the full state within a few steps.
 */
#include "SharedMemoryFaults.h"
#include "transport/Circbuf.h"
#include "transport/callback/CircbufPut.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

// Data is three times the timestamp, so a test can tell the two fields apart and recompute both
// from one number: Item(5) holds 5 and 15.
TMidiInputBufferItem Item(std::uint32_t n) { return TMidiInputBufferItem{n, n * 3, nullptr}; }

class CircbufTest : public testing::Test {
protected:
    void TearDown() override
    {
        // A refused or failed allocation leaves buffer null and it is passed on here all the same,
        // so the release has to accept null.
        CircbufFree(buffer);
        EXPECT_EQ(GlobalMemoryStats(), before) << "both blocks are released";
    }
    PCircularBuffer Make(std::uint16_t capacity)
    {
        buffer = CircbufAlloc(capacity);
        return buffer;
    }

    // Taken when the fixture is constructed, ahead of the test body and its allocations.
    GlobalMemoryCounts before = GlobalMemoryStats();
    PCircularBuffer buffer = nullptr;
};

TEST_F(CircbufTest, NewBufferIsEmptyWithItsSlotsZeroed)
{
    const std::uint16_t capacity = 10;
    ASSERT_NE(Make(capacity), nullptr);
    EXPECT_EQ(buffer->EventCount, 0);
    EXPECT_EQ(buffer->Error, 0);
    EXPECT_EQ(buffer->Capacity, capacity);
    EXPECT_EQ(buffer->pNextPut, buffer->pStart);
    EXPECT_EQ(buffer->pNextGet, buffer->pStart);
    EXPECT_EQ(buffer->pEnd - buffer->pStart, capacity);
    EXPECT_NE(buffer->RecordHandle, buffer->BufferHandle);
    for (auto* slot = buffer->pStart; slot != buffer->pEnd; ++slot)
        EXPECT_EQ(slot->timestamp | slot->data, 0u);
    EXPECT_EQ(GlobalMemoryStats().liveBlocks, before.liveBlocks + 2);
}

struct CapacityCase {
    std::uint16_t capacity;
    bool created;
};
class CircbufCapacity : public CircbufTest, public testing::WithParamInterface<CapacityCase> {};

TEST_P(CircbufCapacity, RefusesWhatWouldNotFit)
{
    EXPECT_EQ(Make(GetParam().capacity) != nullptr, GetParam().created);
    if (buffer) {
        EXPECT_EQ(buffer->pEnd - buffer->pStart, GetParam().capacity);
    }
}
// 5461 and 5462 pin the limit from both sides, zero is refused although it needs no room, and
// 65535 is the largest capacity the parameter type can carry.
INSTANTIATE_TEST_SUITE_P(Limits, CircbufCapacity,
    testing::Values(CapacityCase{0, false}, CapacityCase{1, true}, CapacityCase{500, true},
        CapacityCase{5461, true}, CapacityCase{5462, false}, CapacityCase{65535, false}));

TEST_F(CircbufTest, FillsToCapacityThenRefusesWithoutChange)
{
    ASSERT_NE(Make(4), nullptr);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const auto item = Item(i);
        EXPECT_TRUE(CircbufPutEvent(buffer, &item));
    }
    // In the full buffer both pointers are back on pStart, exactly as in an empty one, so
    // EventCount is what tells the two states apart.
    EXPECT_EQ(buffer->pNextPut, buffer->pStart) << "wrapped back to the first slot";
    const auto extra = Item(99);
    EXPECT_FALSE(CircbufPutEvent(buffer, &extra));
    EXPECT_EQ(buffer->EventCount, 4);
    EXPECT_EQ(buffer->pStart->timestamp, 0u) << "nothing held is overwritten";
}

TEST_F(CircbufTest, CapacityOne)
{
    ASSERT_NE(Make(1), nullptr);
    const auto first = Item(1), second = Item(2);
    EXPECT_TRUE(CircbufPutEvent(buffer, &first));
    EXPECT_FALSE(CircbufPutEvent(buffer, &second));
    TMidiInputBufferItem out{};
    EXPECT_TRUE(CircbufReadEvent(buffer, &out));
    EXPECT_EQ(out.timestamp, 1u);
    EXPECT_TRUE(CircbufRemoveEvent(buffer));
    EXPECT_TRUE(CircbufPutEvent(buffer, &second));
}

TEST_F(CircbufTest, EmptyBufferReadsAndRemovesNothing)
{
    ASSERT_NE(Make(3), nullptr);
    TMidiInputBufferItem out = Item(77);
    EXPECT_FALSE(CircbufReadEvent(buffer, &out));
    EXPECT_EQ(out.timestamp, 77u) << "the caller's entry is left as it was";
    EXPECT_FALSE(CircbufRemoveEvent(buffer));
    EXPECT_EQ(buffer->pNextGet, buffer->pStart);
}

TEST_F(CircbufTest, ReadWithoutRemoveGivesTheSameEntry)
{
    ASSERT_NE(Make(3), nullptr);
    const auto a = Item(5), b = Item(6);
    CircbufPutEvent(buffer, &a);
    CircbufPutEvent(buffer, &b);
    TMidiInputBufferItem first{}, again{};
    CircbufReadEvent(buffer, &first);
    CircbufReadEvent(buffer, &again);
    EXPECT_EQ(first.timestamp, 5u);
    EXPECT_EQ(again.timestamp, 5u);
}

TEST_F(CircbufTest, AnyInterleavingComesOutInOrderAcrossTheWrap)
{
    ASSERT_NE(Make(7), nullptr);
    std::deque<std::uint32_t> model;
    // The fixed seed repeats the same sequence of puts and reads in each run.
    std::mt19937 random(7);
    std::uint32_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        if (random() % 2) {
            const auto item = Item(next);
            const bool stored = CircbufPutEvent(buffer, &item);
            EXPECT_EQ(stored, model.size() < 7);
            if (stored)
                model.push_back(next);
            // Counts on even after a refusal, so a number that was turned away must be missing
            // from the output; reusing it would hide an entry stored by mistake.
            ++next;
        } else {
            TMidiInputBufferItem out{};
            const bool read = CircbufReadEvent(buffer, &out);
            ASSERT_EQ(read, !model.empty());
            if (read) {
                EXPECT_EQ(out.timestamp, model.front());
                EXPECT_EQ(out.data, model.front() * 3);
                EXPECT_TRUE(CircbufRemoveEvent(buffer));
                model.pop_front();
            }
        }
        ASSERT_EQ(CircbufEventCount(*buffer), model.size());
    }
}

TEST_F(CircbufTest, FailedEntryBlockLeavesNothingAllocated)
{
    FailSharedMemoryAfter(1);  // the record succeeds, the entries do not
    EXPECT_EQ(Make(10), nullptr);
    // Switches the injected failure off again, so that it does not reach later allocations.
    FailSharedMemoryAfter(-1);
    CircbufFree(nullptr);
}

} // namespace
