#include "platform/memory/GlobalMemory.h"

#include <map>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

inline namespace keyshaper_platform {

namespace {

struct Block {
    void* address;
    std::size_t mappedBytes;
    unsigned lockCount = 0;
    unsigned pageLockCount = 0;
    bool residentLocked = false;  // the system accepted mlock
};

// Blocks are obtained and released on the program's thread; the lock only guards the tables
// against tests that allocate from several threads. The delivery thread never comes here.
class GlobalMemory {
public:
    HGLOBAL Alloc(std::uint32_t bytes)
    {
        std::lock_guard lock(mutex_);
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t mapped = (std::size_t{bytes == 0 ? 1u : bytes} + page - 1) / page * page;
        void* address = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED)
            return 0;
        const HGLOBAL handle = nextHandle_++;
        if (nextHandle_ == 0)
            nextHandle_ = 1;
        blocks_.emplace(handle, Block{address, mapped});
        return handle;
    }

    void* Lock(HGLOBAL handle)
    {
        std::lock_guard lock(mutex_);
        Block* block = Find(handle);
        if (!block)
            return nullptr;
        ++block->lockCount;
        return block->address;
    }

    bool Unlock(HGLOBAL handle)
    {
        std::lock_guard lock(mutex_);
        Block* block = Find(handle);
        if (!block || block->lockCount == 0)
            return false;
        return --block->lockCount > 0;
    }

    unsigned PageLock(const void* ptr, bool lock)
    {
        std::lock_guard guard(mutex_);
        Block* block = FindByAddress(ptr);
        if (!block)
            return 0;
        if (lock) {
            if (block->pageLockCount++ == 0)
                block->residentLocked = ::mlock(block->address, block->mappedBytes) == 0;
        } else if (block->pageLockCount > 0 && --block->pageLockCount == 0) {
            // The pages were locked by this block, so the unlock cannot fail for want of a lock;
            // were it to fail, the pages would only stay resident until they are freed.
            if (block->residentLocked)
                static_cast<void>(::munlock(block->address, block->mappedBytes));
            block->residentLocked = false;
        }
        return block->pageLockCount;
    }

    HGLOBAL Free(HGLOBAL handle)
    {
        std::lock_guard lock(mutex_);
        const auto it = blocks_.find(handle);
        if (it == blocks_.end())
            return handle;
        // As the old call did: a block that could not be freed gives its handle back, still valid.
        if (::munmap(it->second.address, it->second.mappedBytes) != 0)
            return handle;
        blocks_.erase(it);
        return 0;
    }

    GlobalMemoryCounts Stats()
    {
        std::lock_guard lock(mutex_);
        GlobalMemoryCounts counts;
        counts.liveBlocks = blocks_.size();
        for (const auto& [handle, block] : blocks_) {
            counts.lockedBlocks += block.lockCount > 0;
            counts.pageLockedBlocks += block.pageLockCount > 0;
        }
        return counts;
    }

private:
    Block* Find(HGLOBAL handle)
    {
        const auto it = blocks_.find(handle);
        return it == blocks_.end() ? nullptr : &it->second;
    }
    Block* FindByAddress(const void* ptr)
    {
        const auto* byte = static_cast<const char*>(ptr);
        for (auto& [handle, block] : blocks_) {
            const auto* start = static_cast<const char*>(block.address);
            if (byte >= start && byte < start + block.mappedBytes)
                return &block;
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::map<HGLOBAL, Block> blocks_;
    HGLOBAL nextHandle_ = 1;
};

GlobalMemory& Memory()
{
    static GlobalMemory memory;
    return memory;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned /*flags*/, std::uint32_t bytes) { return Memory().Alloc(bytes); }
void* GlobalLock(HGLOBAL hMem) { return Memory().Lock(hMem); }
bool GlobalUnlock(HGLOBAL hMem) { return Memory().Unlock(hMem); }
unsigned GlobalPageLock(const void* ptr) { return Memory().PageLock(ptr, true); }
unsigned GlobalPageUnlock(const void* ptr) { return Memory().PageLock(ptr, false); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return Memory().Free(hMem); }
#ifdef KS_PLATFORM_TESTING
GlobalMemoryCounts GlobalMemoryStats() { return Memory().Stats(); }
#endif

} // namespace keyshaper_platform
