#pragma once
// The one way memory that a device or the callback touches is obtained and released.

#include "platform/memory/GlobalMemory.h"

#include <cstdint>

// A shared, zero-filled, locked block of `Capacity` bytes, or nullptr with hMem 0.
void* GlobalSharedLockedAlloc(std::uint32_t Capacity, HGLOBAL& hMem);
// Undoes the allocation in reverse order; either argument may be 0 or nullptr.
void GlobalSharedLockedFree(HGLOBAL hMem, void* ptr);
