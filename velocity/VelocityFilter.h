#pragma once
// The input filter: drains every waiting message, rewrites note-on velocities, sends each on.
// It runs over anything with GetEventCount/GetMidiEvent (returning std::unique_ptr<TMidiEvent>)
// and PutMidiEvent(const TMidiEvent&).

#include "velocity/VelocityMap.h"

#include <memory>

// `onNote(in, out)` hears each sounding note-on: the velocity played and the one sent for it.
template <class MidiSource, class MidiSink, class NoteObserver>
void FilterMidiInput(MidiSource& input, MidiSink& output, NoteObserver&& onNote)
{
    while (input.GetEventCount() != 0) {
        // Owned here, so the event is released also when the send throws; the throw ends the loop.
        const std::unique_ptr<TMidiEvent> thisEvent = input.GetMidiEvent();
        if (!thisEvent)
            return;
        const std::uint8_t played = thisEvent->Data2;
        RewriteVelocity(*thisEvent);
        if ((thisEvent->MidiMessage & 0xF0) == 0x90 && played > 0 && played < 128)
            onNote(played, thisEvent->Data2);
        output.PutMidiEvent(*thisEvent);
    }
}

template <class MidiSource, class MidiSink>
void FilterMidiInput(MidiSource& input, MidiSink& output)
{
    FilterMidiInput(input, output, [](std::uint8_t, std::uint8_t) {});
}
