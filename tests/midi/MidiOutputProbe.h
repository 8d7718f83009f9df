#pragma once
// What only a test looks at inside the output component.

#include "midi/MidiOutput.h"

struct TMidiOutputProbe {
    // Long messages sent and not yet reported done.
    static std::size_t PendingLongMessages(const TMidiOutput& output) { return output.pendingHeaders_.size(); }
};
