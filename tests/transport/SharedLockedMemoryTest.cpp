/*
 * Checks that shared blocks arrive zeroed and locked, that a failed request leaves no trace and
 * that releasing nothing changes nothing, by comparing global memory counts before and after.
 */
#include "SharedMemoryFaults.h"
#include "transport/SharedLockedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(SharedLockedMemory, BlockIsZeroFilledLockedAndReleasedInFull)
{
    const GlobalMemoryCounts before = GlobalMemoryStats();
    HGLOBAL hMem = 0;
    auto* block = static_cast<unsigned char*>(GlobalSharedLockedAlloc(65535, hMem));
    ASSERT_NE(block, nullptr);
    EXPECT_NE(hMem, 0u);
    EXPECT_TRUE(std::all_of(block, block + 65535, [](unsigned char b) { return b == 0; }));
    block[65534] = 1;  // the whole size is usable

    // Taken while the block is held: one more live block, which counts as locked and as
    // page-locked too.
    const GlobalMemoryCounts during = GlobalMemoryStats();
    EXPECT_EQ(during.liveBlocks, before.liveBlocks + 1);
    EXPECT_EQ(during.lockedBlocks, before.lockedBlocks + 1);
    EXPECT_EQ(during.pageLockedBlocks, before.pageLockedBlocks + 1);

    GlobalSharedLockedFree(hMem, block);
    EXPECT_EQ(GlobalMemoryStats(), before);
}

TEST(SharedLockedMemory, FailedAllocationGivesNilAndNoHandle)
{
    const GlobalMemoryCounts before = GlobalMemoryStats();
    FailSharedMemoryAfter(0);
    // Starts non-zero to show that the failure path overwrites the caller's handle with 0.
    HGLOBAL hMem = 123;
    EXPECT_EQ(GlobalSharedLockedAlloc(28, hMem), nullptr);
    EXPECT_EQ(hMem, 0u);
    // Ends the injected failure, which could otherwise reach later allocations.
    FailSharedMemoryAfter(-1);
    EXPECT_EQ(GlobalMemoryStats(), before);
}

TEST(SharedLockedMemory, FreeOfNothingDoesNothing)
{
    const GlobalMemoryCounts before = GlobalMemoryStats();
    GlobalSharedLockedFree(0, nullptr);
    EXPECT_EQ(GlobalMemoryStats(), before);
    EXPECT_EQ(GlobalLock(0), nullptr);
    EXPECT_NE(GlobalFree(987654), 0u) << "an unknown handle is handed back";
}
