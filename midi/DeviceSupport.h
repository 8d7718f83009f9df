#pragma once
// What the input and the output component do alike: the text for a result code, and the
// control record they share with the callback library.

#include "transport/SharedRecords.h"

#include <string>

using MidiGetErrorText = MMRESULT (*)(MMRESULT wError, char* text, unsigned cchText);

// The interface's text for the code, or "Specified error number is out of range".
std::string MidiErrorString(MidiGetErrorText getErrorText, MMRESULT code);

// A zero-filled 512-byte shared locked block holding the record, its hMem filled in; nullptr
// when the memory cannot be had.
PMidiCtlInfo AllocateMidiCtlInfo();
// Releases the record, if there is one, and sets the pointer to nullptr.
void FreeMidiCtlInfo(PMidiCtlInfo& info);
