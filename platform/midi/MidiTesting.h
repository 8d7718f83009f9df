#pragma once
// Hooks for tests: make chosen calls of the MIDI interface fail with chosen codes, and inject
// driver reports into an open device's callback.

#include "platform/midi/MidiTypes.h"

enum class MidiCall {
    InGetDevCaps, InOpen, InPrepareHeader, InAddBuffer, InStart, InReset, InUnprepareHeader, InClose,
    OutGetDevCaps, OutOpen, OutShortMsg, OutPrepareHeader, OutLongMsg, OutUnprepareHeader, OutReset, OutClose,
    Count
};

// The next `times` calls of `call` do nothing and return `code`.
void MidiFailNext(MidiCall call, MMRESULT code, unsigned times = 1);
void MidiClearFailures();

// Calls the callback of the open device `handle` as its driver would; false for no such device.
bool MidiInjectReport(HMIDI handle, std::uint32_t msg, DWORD_PTR param1, DWORD_PTR param2);

// Devices open now, inputs and outputs together.
unsigned MidiOpenDeviceCount();
