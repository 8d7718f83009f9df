#pragma once
// The velocity map and the mode, program-wide, and the rules that rewrite a note-on.

#include "velocity/MidiEvent.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

using TVelocityTable = std::array<std::int16_t, 128>;

extern TVelocityTable Vel;       // entry i is the output velocity for input velocity i
extern TVelocityTable vel_back;  // taken when the editor opens, restored by its Cancel
extern std::string velmode;      // "Piano" or "Synth" once start-up is over
extern std::uint8_t velmodefrag; // 1 = piano, 0 = synth; the only mode value the filter reads

// Piano rule first (velocity 1 becomes 0), then the map. A velocity byte of 128 or more has no
// entry and passes unchanged; an entry outside 0..127 (possible from a file) is clamped, so the
// filter never sends a data byte above 127.
inline void RewriteVelocity(TMidiEvent& event)
{
    const std::uint8_t bStatus = event.MidiMessage & 0xF0;
    if (bStatus != 0x90)
        return;
    if (velmodefrag == 1 && event.Data2 < 2)
        event.Data2 = 0;
    if (event.Data2 > 0 && event.Data2 < Vel.size())
        event.Data2 = static_cast<std::uint8_t>(std::clamp<int>(Vel[event.Data2], 0, 127));
}
