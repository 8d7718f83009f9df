#include "transport/callback/CircbufPut.h"

#include <atomic>

bool CircbufPutEvent(PCircularBuffer PBuffer, const TMidiInputBufferItem* PEvent) noexcept
{
    std::atomic_ref count(PBuffer->EventCount);
    // Acquire pairs with the consumer's release: a freed slot has been copied out before reuse.
    if (count.load(std::memory_order_acquire) >= PBuffer->Capacity)
        return false;
    *PBuffer->pNextPut = *PEvent;
    PMidiInputBufferItem next = PBuffer->pNextPut + 1;
    if (next == PBuffer->pEnd)
        next = PBuffer->pStart;
    PBuffer->pNextPut = next;
    // Published only after it is written.
    count.fetch_add(1, std::memory_order_release);
    return true;
}
