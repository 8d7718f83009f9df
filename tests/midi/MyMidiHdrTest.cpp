/*
 * Checks how TMyMidiHdr allocates, zeroes and releases its header and data block, by comparing the
 * global memory counters with the fixture's baseline and by making a chosen shared-memory
 * allocation fail.
 */
#include "SharedMemoryFaults.h"
#include "ComponentFixture.h"
#include "midi/MyMidiHdr.h"

#include <algorithm>

class MyMidiHdrTest : public ComponentTest {};

TEST_F(MyMidiHdrTest, HeaderDescribesAZeroedDataBlock)
{
    for (const std::uint16_t size : {std::uint16_t{1}, std::uint16_t{200}, std::uint16_t{65535}}) {
        const TMyMidiHdr hdr(size);
        ASSERT_NE(hdr.hdrPointer, nullptr);
        EXPECT_EQ(hdr.hdrPointer->lpData, hdr.sysexPointer);
        EXPECT_EQ(hdr.hdrPointer->dwBufferLength, size);
        EXPECT_EQ(hdr.hdrPointer->dwBytesRecorded | hdr.hdrPointer->dwFlags, 0u);
        EXPECT_EQ(hdr.hdrPointer->dwUser, 0u);
        EXPECT_TRUE(std::all_of(hdr.sysexPointer, hdr.sysexPointer + size, [](char c) { return c == 0; }));
        // One page-locked block holds the header and the other the data. The figure is baseline
        // plus two on each pass, not growing, because the previous hdr is destroyed when its
        // iteration ends.
        EXPECT_EQ(GlobalMemoryStats().pageLockedBlocks, baseline.pageLockedBlocks + 2);
    }
}

TEST_F(MyMidiHdrTest, SizeZeroHasNoBlocks)
{
    const TMyMidiHdr hdr(0);
    EXPECT_EQ(hdr.hdrPointer, nullptr);
    EXPECT_EQ(hdr.sysexPointer, nullptr);
    EXPECT_EQ(hdr.hdrHandle | hdr.sysexHandle, 0u);
    EXPECT_EQ(GlobalMemoryStats(), baseline);
}

TEST_F(MyMidiHdrTest, FailedAllocationReleasesWhatItGotAndThrows)
{
    FailSharedMemoryAfter(1);  // the header succeeds, the data block does not
    EXPECT_THROW(TMyMidiHdr(100), EMidiBufferAllocError);
    FailSharedMemoryAfter(-1);
}
