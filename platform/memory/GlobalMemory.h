#pragma once
// Global memory in place of GlobalAlloc and friends: shared, zero-filled blocks that are locked in
// memory where the system allows it, known by a non-zero handle and, once locked, a pointer.

#include <cstddef>
#include <cstdint>

inline namespace keyshaper_platform {

using HGLOBAL = std::uint32_t;

inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GMEM_SHARE = 0x2000;

// 0 when the block cannot be had. Every block is zero-filled and shared, whatever the flags.
HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t bytes);
// The block's first byte, or nullptr for a handle that is not a live block.
void* GlobalLock(HGLOBAL hMem);
// true while the block stays locked after this call.
bool GlobalUnlock(HGLOBAL hMem);
// Keeps the pages of the block holding ptr in memory. A lock the system refuses (a limit on locked
// memory) is still counted: the block stays usable. Returns the block's page-lock count.
unsigned GlobalPageLock(const void* ptr);
unsigned GlobalPageUnlock(const void* ptr);
// 0 on success, the handle back when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL hMem);

// What is allocated now; in the tests' build of the library only.
struct GlobalMemoryCounts {
    std::size_t liveBlocks = 0;
    std::size_t lockedBlocks = 0;      // blocks with a lock count above 0
    std::size_t pageLockedBlocks = 0;  // blocks with a page-lock count above 0
    bool operator==(const GlobalMemoryCounts&) const = default;
};
GlobalMemoryCounts GlobalMemoryStats();

} // namespace keyshaper_platform
