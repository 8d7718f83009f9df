#pragma once
// Finds a MIDI device by name in the current list, as the program numbers them.

#include "platform/midi/MidiApi.h"

#include <string>

// -1 when it is not there (yet).
inline int InputNamed(const std::string& name)
{
    const unsigned count = midiInGetNumDevs();
    for (unsigned i = 0; i < count; ++i) {
        MIDIINCAPS caps{};
        if (midiInGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
            return static_cast<int>(i);
    }
    return -1;
}

inline int OutputNamed(const std::string& name)
{
    const unsigned count = midiOutGetNumDevs();
    for (unsigned i = 0; i < count; ++i) {
        MIDIOUTCAPS caps{};
        if (midiOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
            return static_cast<int>(i);
    }
    return -1;
}
