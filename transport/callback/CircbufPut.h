#pragma once
// The producer's put, built into the callback library.

#include "transport/SharedRecords.h"

// false, with nothing changed, when the buffer is full. Constant time, no calls, no allocation.
bool CircbufPutEvent(PCircularBuffer PBuffer, const TMidiInputBufferItem* PEvent) noexcept;
