#pragma once
// The driver callback of both device components, exported by libtapcall.so as MIDIHANDLER.

#include "platform/midi/MidiTypes.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) void midiHandler(HMIDI hMidi, std::uint32_t wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                            DWORD_PTR dwParam2) noexcept __asm__("MIDIHANDLER");
