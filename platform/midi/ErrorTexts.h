#pragma once

#include "platform/midi/MidiTypes.h"

inline namespace keyshaper_platform {

// A sentence the user can act on, or nullptr for a code that has none.
const char* MidiErrorText(MMRESULT code);

} // namespace keyshaper_platform
