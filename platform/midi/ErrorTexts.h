#pragma once

#include "platform/midi/MidiTypes.h"

// A sentence the user can act on, or nullptr for a code that has none.
const char* MidiErrorText(MMRESULT code);
