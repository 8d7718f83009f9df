#pragma once
// The input filter: drains every waiting message, rewrites note-on velocities, sends each on.
// It runs over anything with GetEventCount/GetMidiEvent (returning std::unique_ptr<TMidiEvent>)
// and PutMidiEvent(const TMidiEvent&).

#include "velocity/VelocityMap.h"

#include <memory>

template <class MidiSource, class MidiSink>
void FilterMidiInput(MidiSource& input, MidiSink& output)
{
    while (input.GetEventCount() != 0) {
        // Owned here, so the event is released also when the send throws; the throw ends the loop.
        const std::unique_ptr<TMidiEvent> thisEvent = input.GetMidiEvent();
        if (!thisEvent)
            return;
        RewriteVelocity(*thisEvent);
        output.PutMidiEvent(*thisEvent);
    }
}
