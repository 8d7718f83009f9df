/*
 * Obtains a global block in three steps, allocate, lock and page-lock, and gives the block back if
 * locking it fails.
 */
#include "transport/SharedLockedMemory.h"

void* GlobalSharedLockedAlloc(std::uint32_t Capacity, HGLOBAL& hMem)
{
    hMem = GlobalAlloc(GMEM_SHARE | GMEM_ZEROINIT | GMEM_MOVEABLE, Capacity);
    if (hMem == 0)
        return nullptr;
    void* ptr = GlobalLock(hMem);
    if (!ptr) {
        GlobalFree(hMem);
        // The caller's handle must not keep naming the freed block.
        hMem = 0;
        return nullptr;
    }
    GlobalPageLock(ptr);
    return ptr;
}

void GlobalSharedLockedFree(HGLOBAL hMem, void* ptr)
{
    if (ptr)
        GlobalPageUnlock(ptr);
    if (hMem != 0) {
        GlobalUnlock(hMem);
        GlobalFree(hMem);
    }
}
