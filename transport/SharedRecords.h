#pragma once
// The records shared between the program and the callback library, in memory both reach.
// Field order is fixed; the layouts below are checked so that both sides agree.

#include "platform/memory/GlobalMemory.h"
#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiTypes.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Posted by the callback library when a message was lost to a full buffer.
inline constexpr UINT MIM_OVERFLOW = WM_USER;

struct TMidiInputBufferItem {
    std::uint32_t timestamp;
    std::uint32_t data;  // status in the lowest byte, then the two data bytes; 0 for sysex
    PMidiHdr sysex;      // the receive buffer of a system-exclusive message; nullptr otherwise
};
using PMidiInputBufferItem = TMidiInputBufferItem*;

// One producer (the delivery thread) and one consumer (the MIDI thread). EventCount is the
// only field both write, always through std::atomic_ref: the producer raises it after an entry is
// written, the consumer lowers it after it has copied an entry out.
struct TCircularBuffer {
    HGLOBAL RecordHandle;
    HGLOBAL BufferHandle;
    PMidiInputBufferItem pStart;
    PMidiInputBufferItem pEnd;
    PMidiInputBufferItem pNextPut;
    PMidiInputBufferItem pNextGet;
    std::uint16_t Error;
    std::uint16_t Capacity;
    std::uint16_t EventCount;
};
using PCircularBuffer = TCircularBuffer*;

inline constexpr std::uint16_t MaxCircularBufferCapacity = 5461;  // 5461 × 12 bytes fit in 64 KB

struct TMidiCtlInfo {
    HGLOBAL hMem;
    PCircularBuffer PBuffer;  // nullptr in an output component's record
    HWND hWindow;
    std::uint8_t SysexOnly;   // written by the program while the callback reads it: std::atomic_ref
};
using PMidiCtlInfo = TMidiCtlInfo*;

inline constexpr std::uint32_t MidiCtlInfoBlockSize = 512;

static_assert(std::is_standard_layout_v<TMidiInputBufferItem> && std::is_trivially_copyable_v<TMidiInputBufferItem>);
static_assert(offsetof(TMidiInputBufferItem, timestamp) == 0 && offsetof(TMidiInputBufferItem, data) == 4 &&
              offsetof(TMidiInputBufferItem, sysex) == 8 &&
              sizeof(TMidiInputBufferItem) == 8 + sizeof(void*));
static_assert(std::is_standard_layout_v<TCircularBuffer> && std::is_trivially_copyable_v<TCircularBuffer>);
static_assert(offsetof(TCircularBuffer, RecordHandle) == 0 && offsetof(TCircularBuffer, BufferHandle) == 4 &&
              offsetof(TCircularBuffer, pStart) < offsetof(TCircularBuffer, pEnd) &&
              offsetof(TCircularBuffer, pEnd) < offsetof(TCircularBuffer, pNextPut) &&
              offsetof(TCircularBuffer, pNextPut) < offsetof(TCircularBuffer, pNextGet) &&
              offsetof(TCircularBuffer, pNextGet) + sizeof(void*) == offsetof(TCircularBuffer, Error) &&
              offsetof(TCircularBuffer, Capacity) == offsetof(TCircularBuffer, Error) + 2 &&
              offsetof(TCircularBuffer, EventCount) == offsetof(TCircularBuffer, Capacity) + 2);
static_assert(alignof(TCircularBuffer) >= alignof(std::uint16_t));
static_assert(std::is_standard_layout_v<TMidiCtlInfo> && std::is_trivially_copyable_v<TMidiCtlInfo>);
static_assert(offsetof(TMidiCtlInfo, hMem) == 0 && offsetof(TMidiCtlInfo, PBuffer) == sizeof(void*) &&
              offsetof(TMidiCtlInfo, hWindow) == 2 * sizeof(void*) &&
              offsetof(TMidiCtlInfo, SysexOnly) == 2 * sizeof(void*) + sizeof(HWND));
static_assert(sizeof(TMidiCtlInfo) <= MidiCtlInfoBlockSize);
