#pragma once
// The input filter: drains every waiting message, rewrites note-on velocities (a 14-bit pair as
// one), sends each on. It runs over anything with GetEventCount/GetMidiEvent (returning
// std::unique_ptr<TMidiEvent>) and PutMidiEvent(const TMidiEvent&).

#include "velocity/HighResolutionVelocity.h"
#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityMap.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velocity_filter_detail {
// Tells the observer of a note: (key, played, sent) when it takes the key, (played, sent) otherwise.
template <class NoteObserver>
void Tell(NoteObserver& onNote, std::uint8_t key, std::uint8_t played, std::uint8_t sent)
{
    if constexpr (std::is_invocable_v<NoteObserver&, std::uint8_t, std::uint8_t, std::uint8_t>)
        onNote(key, played, sent);
    else
        onNote(played, sent);
}
inline const TSharedKeyCorrection NoKeyCorrection;
// Tells an observer that takes them a release velocity or a pressure value: (kind, key, played,
// sent); the key is 0xFF for channel pressure.
template <class NoteObserver>
void TellOther(NoteObserver& onNote, std::uint8_t status, std::uint8_t data1Played, std::uint8_t data2Played,
               std::uint8_t data1Sent, std::uint8_t data2Sent)
{
    if constexpr (std::is_invocable_v<NoteObserver&, TPlayedKind, std::uint8_t, std::uint8_t, std::uint8_t>) {
        switch (status & 0xF0) {
        case 0x80:
            onNote(TPlayedKind::Release, data1Played, data2Played, data2Sent);
            break;
        case 0xA0:
            onNote(TPlayedKind::Pressure, data1Played, data2Played, data2Sent);
            break;
        case 0xD0:
            onNote(TPlayedKind::Pressure, std::uint8_t{0xFF}, data1Played, data1Sent);
            break;
        default:
            break;
        }
    }
}
} // namespace velocity_filter_detail

// `onNote(key, in, out)` (or `onNote(in, out)`) hears each sounding note-on: the velocity played
// and the one sent for it (of a 14-bit pair, the high 7 bits of each). `prefixes` keeps a 14-bit
// prefix waiting across calls; `keys` evens out the keys before the curve, when it is in use.
template <class MidiSource, class MidiSink, class NoteObserver>
void FilterMidiInput(MidiSource& input, MidiSink& output, TVelocityPrefixes& prefixes, const TSharedKeyCorrection& keys,
                     NoteObserver&& onNote)
{
    // One event for the whole drain where the source can fill one: a note allocates nothing.
    TMidiEvent reused;
    while (input.GetEventCount() != 0) {
        // Owned here, so the event is released also when the send throws; the throw ends the loop.
        std::unique_ptr<TMidiEvent> made;
        TMidiEvent* thisEvent = &reused;
        if constexpr (requires { input.ReadMidiEvent(reused); }) {
            if (!input.ReadMidiEvent(reused))
                return;
        } else {
            made = input.GetMidiEvent();
            if (!made)
                return;
            thisEvent = made.get();
        }
        if (thisEvent->Sysex || thisEvent->MidiMessage < 0x80 || thisEvent->MidiMessage >= 0xF0) {
            output.PutMidiEvent(*thisEvent);
            continue;
        }
        const std::uint8_t status = thisEvent->MidiMessage;
        const std::uint8_t played = thisEvent->Data2;
        const std::uint8_t key = thisEvent->Data1;
        if (!prefixes.Involves(thisEvent->MidiMessage, thisEvent->Data1)) {  // nearly every message
            RewriteVelocity(*thisEvent, keys);
            if ((thisEvent->MidiMessage & 0xF0) == 0x90) {
                if (played > 0 && played < 128)
                    velocity_filter_detail::Tell(onNote, key, played, thisEvent->Data2);
            } else {
                velocity_filter_detail::TellOther(onNote, thisEvent->MidiMessage, key, played, thisEvent->Data1,
                                                  thisEvent->Data2);
            }
            output.PutMidiEvent(*thisEvent);
            continue;
        }
        const std::optional<TKeyShape> shape = keys.ShapeOf(key);
        for (const TShortMessage& m : prefixes.Pass({thisEvent->MidiMessage, thisEvent->Data1, thisEvent->Data2},
                                                    {Vel, velmodefrag == 1, 1, 127, 0, shape ? &*shape : nullptr})) {
            thisEvent->MidiMessage = m.Status;
            thisEvent->Data1 = m.Data1;
            thisEvent->Data2 = m.Data2;
            // Read entry by entry where they are: a prefix that leaves is a control change, which
            // neither curve touches.
            MapReleaseAndPressure(m.Status, thisEvent->Data1, thisEvent->Data2, &ReleaseVel, &PressureVel);
            if ((m.Status & 0xF0) == 0x90 && played > 0 && played < 128)
                velocity_filter_detail::Tell(onNote, key, played, m.Data2);
            else if (m.Status == status)
                velocity_filter_detail::TellOther(onNote, m.Status, key, played, thisEvent->Data1, thisEvent->Data2);
            output.PutMidiEvent(*thisEvent);
        }
    }
}

template <class MidiSource, class MidiSink, class NoteObserver>
void FilterMidiInput(MidiSource& input, MidiSink& output, TVelocityPrefixes& prefixes, NoteObserver&& onNote)
{
    FilterMidiInput(input, output, prefixes, velocity_filter_detail::NoKeyCorrection, std::forward<NoteObserver>(onNote));
}
