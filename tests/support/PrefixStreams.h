#pragma once
// Streams of short messages around 14-bit velocity prefixes, with what must leave for each
// through the identity curve in synth mode: the same table runs through tapbox's filter and
// through the plugin, so that the two can never differ again.

#include <cstdint>
#include <vector>

struct PrefixStream {
    const char* name;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::vector<std::uint8_t>> expected;
};

inline const std::vector<PrefixStream>& PrefixStreams()
{
    static const std::vector<PrefixStream> streams{
        {"APairLeavesAsAPair", {{0xB0, 88, 64}, {0x90, 60, 2}}, {{0xB0, 88, 64}, {0x90, 60, 2}}},
        // Anything else on the channel lets the prefix go first, unchanged; the note-on is then a
        // 7-bit one. One data byte (a program change, channel pressure) counts as much as two.
        {"AProgramChangeLetsItGoFirst", {{0xB0, 88, 64}, {0xC0, 5}, {0x90, 60, 2}}, {{0xB0, 88, 64}, {0xC0, 5}, {0x90, 60, 2}}},
        {"ChannelPressureLetsItGoFirst", {{0xB0, 88, 64}, {0xD0, 99}, {0x90, 60, 2}}, {{0xB0, 88, 64}, {0xD0, 99}, {0x90, 60, 2}}},
        {"AControlChangeLetsItGoFirst", {{0xB0, 88, 64}, {0xB0, 7, 90}, {0x90, 60, 2}}, {{0xB0, 88, 64}, {0xB0, 7, 90}, {0x90, 60, 2}}},
        {"ANoteOffLetsItGoFirst", {{0xB0, 88, 64}, {0x80, 60, 0}, {0x90, 60, 2}}, {{0xB0, 88, 64}, {0x80, 60, 0}, {0x90, 60, 2}}},
        {"APitchBendLetsItGoFirst", {{0xB0, 88, 64}, {0xE0, 0, 64}, {0x90, 60, 2}}, {{0xB0, 88, 64}, {0xE0, 0, 64}, {0x90, 60, 2}}},
        // Another channel's traffic leaves the pair whole, and so does a system message.
        {"AnotherChannelLeavesThePair", {{0xB0, 88, 64}, {0xC1, 5}, {0x91, 61, 9}, {0x90, 60, 2}},
         {{0xC1, 5}, {0x91, 61, 9}, {0xB0, 88, 64}, {0x90, 60, 2}}},
        {"ASystemMessageLeavesThePair", {{0xB0, 88, 64}, {0xF8}, {0x90, 60, 2}}, {{0xF8}, {0xB0, 88, 64}, {0x90, 60, 2}}},
        // A second prefix lets the first go; a note-on of velocity 0 is a note-off.
        {"ASecondPrefixLetsTheFirstGo", {{0xB0, 88, 1}, {0xB0, 88, 64}, {0x90, 60, 2}}, {{0xB0, 88, 1}, {0xB0, 88, 64}, {0x90, 60, 2}}},
        {"ANoteOnOfZeroLetsItGo", {{0xB0, 88, 64}, {0x90, 60, 0}}, {{0xB0, 88, 64}, {0x90, 60, 0}}},
    };
    return streams;
}

// Events that hold more than one message, or more bytes than one message has: each message is
// read by its status byte (running status included) and goes through the rule on its own, as
// tapbox reads its input. Through the identity curve in synth mode, as above.
inline const std::vector<PrefixStream>& EventStreams()
{
    static const std::vector<PrefixStream> streams{
        {"TwoNotesInOneEventByRunningStatus", {{0x90, 60, 40, 61, 41}}, {{0x90, 60, 40}, {0x90, 61, 41}}},
        {"ANoteOnAndANoteOffInOneEvent", {{0x90, 60, 40, 0x80, 60, 40}}, {{0x90, 60, 40}, {0x80, 60, 40}}},
        {"APairInOneEvent", {{0xB0, 88, 5, 0x90, 60, 64}}, {{0xB0, 88, 5}, {0x90, 60, 64}}},
        // A program change takes one data byte: a third one is a second program change, and the
        // prefix leaves before the first.
        {"AThreeByteProgramChangeLetsThePrefixGoFirst", {{0xB0, 88, 5}, {0xC0, 7, 0}, {0x90, 60, 64}},
         {{0xB0, 88, 5}, {0xC0, 7}, {0xC0, 0}, {0x90, 60, 64}}},
    };
    return streams;
}
