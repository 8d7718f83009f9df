#pragma once
// The velocity map and the mode, program-wide, and the rules that rewrite a note-on.

#include "velocity/MidiEvent.h"
#include "velocity/KeyCorrection.h"
#include "velocity/SharedVelocityTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// Vel and velmodefrag are read by the filter on the MIDI thread and changed by the windows on
// theirs; both are read and written whole, without a lock. The rest is the windows' own.
extern TSharedVelocityTable Vel;              // entry i is the output velocity for input velocity i
extern TVelocityTable vel_back;               // taken when the editor opens, restored by its Cancel
extern std::string velmode;                   // "Piano" or "Synth" once start-up is over
extern std::atomic<std::uint8_t> velmodefrag; // 1 = piano, 0 = synth; the only mode value the filter reads

// The velocity a note-on played at `velocity` is sent with: the piano rule first (velocity 1
// becomes 0), then the table. A velocity byte of 128 or more has no entry and passes unchanged;
// an entry outside 0..127 (possible from a file) is clamped, so no data byte above 127 is sent.
template <class Table>
inline std::uint8_t MappedVelocity(const Table& table, bool piano, std::uint8_t velocity)
{
    if (piano && velocity < 2)
        velocity = 0;
    if (velocity > 0 && velocity < table.size())
        velocity = static_cast<std::uint8_t>(std::clamp<int>(table[velocity], 0, 127));
    return velocity;
}

// The release curve (the velocity of a note-off) and the pressure curve (channel and key
// pressure): the identity until the player chooses others, read and written as Vel is.
extern TSharedVelocityTable ReleaseVel;
extern TSharedVelocityTable PressureVel;

// A value through a curve that maps every value, 0 included: its entry, kept within 0..127; a
// byte of 128 or more is no value and passes unchanged.
template <class Table>
inline std::uint8_t ThroughCurve(const Table& table, std::uint8_t value)
{
    return value < table.size() ? static_cast<std::uint8_t>(std::clamp<int>(table[value], 0, 127)) : value;
}

// A note-off's release velocity through the release curve, channel and key pressure through the
// pressure curve; other messages (a note-on of velocity 0, a note-off without release velocity,
// among them) are left alone. No curve: as played. The same for tapbox's filter and the plugin.
template <class Table>
inline void MapReleaseAndPressure(std::uint8_t status, std::uint8_t& data1, std::uint8_t& data2, const Table* release,
                                  const Table* pressure)
{
    switch (status & 0xF0) {
    case 0x80:
        if (release)
            data2 = ThroughCurve(*release, data2);
        break;
    case 0xA0:
        if (pressure)
            data2 = ThroughCurve(*pressure, data2);
        break;
    case 0xD0:
        if (pressure)
            data1 = ThroughCurve(*pressure, data1);
        break;
    default:
        break;
    }
}

// The release and pressure curves in use on tapbox's path: out of the note-on's way, so that the
// loop that maps note-ons stays as small as it was.
[[gnu::noinline]] inline void MapReleaseAndPressureInUse(TMidiEvent& event)
{
    MapReleaseAndPressure(event.MidiMessage, event.Data1, event.Data2, &ReleaseVel, &PressureVel);
}

// Rewrites a note-on through Vel in the mode velmodefrag says, a note-off's release velocity and
// pressure through their curves; other messages are left alone.
inline void RewriteVelocity(TMidiEvent& event)
{
    if ((event.MidiMessage & 0xF0) == 0x90) {
        event.Data2 = MappedVelocity(Vel, velmodefrag == 1, event.Data2);
        return;
    }
    MapReleaseAndPressureInUse(event);
}
// The same, the keys evened out first when a correction is in use.
inline void RewriteVelocity(TMidiEvent& event, const TSharedKeyCorrection& keys)
{
    if ((event.MidiMessage & 0xF0) == 0x90) {
        event.Data2 = MappedVelocity(Vel, velmodefrag == 1, keys.Corrected(event.Data1, event.Data2));
        return;
    }
    MapReleaseAndPressureInUse(event);
}
