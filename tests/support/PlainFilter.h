#pragma once
// The filter as tests and benchmarks drive it: one drain on its own, with no 14-bit prefix kept
// for a later call (one still waiting at the end goes on unchanged), notes counted or not.

#include "velocity/VelocityFilter.h"

// Without a prefix kept across calls: one still waiting at the end goes on unchanged.
template <class MidiSource, class MidiSink, class NoteObserver>
void FilterMidiInput(MidiSource& input, MidiSink& output, NoteObserver&& onNote)
{
    TVelocityPrefixes prefixes;
    FilterMidiInput(input, output, prefixes, onNote);
    for (const TShortMessage& m : prefixes.Flush()) {
        TMidiEvent prefix;
        prefix.MidiMessage = m.Status;
        prefix.Data1 = m.Data1;
        prefix.Data2 = m.Data2;
        output.PutMidiEvent(prefix);
    }
}

template <class MidiSource, class MidiSink>
void FilterMidiInput(MidiSource& input, MidiSink& output)
{
    FilterMidiInput(input, output, [](std::uint8_t, std::uint8_t) {});
}
