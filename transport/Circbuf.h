#pragma once
// The circular buffer, consumer side: creation, release, peek and removal.

#include "transport/SharedRecords.h"

#include <cstdint>

// nullptr when memory cannot be had, or for a capacity of 0 or above 5461.
PCircularBuffer CircbufAlloc(std::uint16_t Capacity);
void CircbufFree(PCircularBuffer PBuffer);
// Copies the oldest entry without removing it; false, with the entry untouched, when empty.
bool CircbufReadEvent(PCircularBuffer PBuffer, PMidiInputBufferItem PEvent);
// Frees the oldest slot for the producer, after it was read; false when empty.
bool CircbufRemoveEvent(PCircularBuffer PBuffer);
// The number of waiting entries as the consumer sees it.
std::uint16_t CircbufEventCount(const TCircularBuffer& buffer);
