/*
 * Keeps a fixed-size ring of MIDI input entries in shared locked memory, as a control record and a
 * separate block of entries. The reader copies the oldest entry with CircbufReadEvent and then
 * frees its slot with CircbufRemoveEvent. The producer shares EventCount with the reader, so the
 * count is accessed atomically.
 */
#include "transport/Circbuf.h"

#include "transport/SharedLockedMemory.h"

#include <atomic>

PCircularBuffer CircbufAlloc(std::uint16_t Capacity)
{
    if (Capacity == 0 || Capacity > MaxCircularBufferCapacity)
        return nullptr;
    HGLOBAL hMem = 0;
    auto* NewCircularBuffer = static_cast<PCircularBuffer>(GlobalSharedLockedAlloc(sizeof(TCircularBuffer), hMem));
    if (!NewCircularBuffer)
        return nullptr;
    // Kept before the next allocation overwrites hMem; the failure path below needs it.
    NewCircularBuffer->RecordHandle = hMem;

    // Widened first, so the product is computed in 32 bits.
    const std::uint32_t entryBytes = std::uint32_t{Capacity} * sizeof(TMidiInputBufferItem);
    auto* NewMIDIBuffer = static_cast<PMidiInputBufferItem>(GlobalSharedLockedAlloc(entryBytes, hMem));
    if (!NewMIDIBuffer) {
        GlobalSharedLockedFree(NewCircularBuffer->RecordHandle, NewCircularBuffer);
        return nullptr;
    }
    NewCircularBuffer->BufferHandle = hMem;
    NewCircularBuffer->pStart = NewMIDIBuffer;
    // One past the last entry; it is compared with but never read.
    NewCircularBuffer->pEnd = NewMIDIBuffer + Capacity;
    NewCircularBuffer->pNextPut = NewMIDIBuffer;
    NewCircularBuffer->pNextGet = NewMIDIBuffer;
    NewCircularBuffer->Error = 0;
    NewCircularBuffer->Capacity = Capacity;
    NewCircularBuffer->EventCount = 0;
    return NewCircularBuffer;
}

void CircbufFree(PCircularBuffer PBuffer)
{
    if (!PBuffer)
        return;
    // The entries go first, because their handle and address are stored in the record.
    GlobalSharedLockedFree(PBuffer->BufferHandle, PBuffer->pStart);
    GlobalSharedLockedFree(PBuffer->RecordHandle, PBuffer);
}

std::uint16_t CircbufEventCount(const TCircularBuffer& buffer)
{
    // The producer publishes an entry with a release increment; acquire makes the entry visible.
    return std::atomic_ref(const_cast<std::uint16_t&>(buffer.EventCount)).load(std::memory_order_acquire);
}

// Copies without removing: repeated calls give the same entry until CircbufRemoveEvent. When
// empty, PEvent is left untouched.
bool CircbufReadEvent(PCircularBuffer PBuffer, PMidiInputBufferItem PEvent)
{
    if (CircbufEventCount(*PBuffer) == 0)
        return false;
    const PMidiInputBufferItem PCurrentEvent = PBuffer->pNextGet;
    *PEvent = *PCurrentEvent;
    return true;
}

bool CircbufRemoveEvent(PCircularBuffer PBuffer)
{
    if (CircbufEventCount(*PBuffer) == 0)
        return false;
    PMidiInputBufferItem next = PBuffer->pNextGet + 1;
    // With a capacity of 4, the step from slot 3 reaches pEnd and returns to slot 0.
    if (next == PBuffer->pEnd)
        next = PBuffer->pStart;
    PBuffer->pNextGet = next;
    // Released only now, after the entry was copied out, so the producer cannot overwrite it early.
    std::atomic_ref(PBuffer->EventCount).fetch_sub(1, std::memory_order_release);
    return true;
}
