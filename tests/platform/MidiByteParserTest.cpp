#include "platform/midi/MidiByteParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes what the parser finds as text: "90 3C 64" for a short message, "[F0 01 F7]" for a sysex,
// "[F0 01 !" for one cut short.
struct TextHandler {
    std::string text;
    void OnShort(std::uint8_t s, std::uint8_t d1, std::uint8_t d2)
    {
        const int length = MidiDataLength(s);
        Append(s);
        if (length > 0)
            Append(d1);
        if (length > 1)
            Append(d2);
        text += "|";
    }
    // Takes `room` system-exclusive bytes at most (-1: any number).
    int room = -1;
    bool OnSysexByte(std::uint8_t b)
    {
        if (room == 0)
            return false;
        if (room > 0)
            --room;
        if (b == 0xF0)
            text += "[";
        Append(b);
        return true;
    }
    void OnSysexEnd(bool complete) { text += complete ? "]|" : "!|"; }
    void OnUndefined(std::uint8_t b)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        if (!text.empty() && text.back() != '|' && text.back() != '[')
            text += " ";
        text += std::string("?") + hex + "|";
    }
    void Append(std::uint8_t b)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        if (!text.empty() && text.back() != '|' && text.back() != '[')
            text += " ";
        text += hex;
    }
};

struct ParseCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string found;
};

class MidiByteParserTest : public testing::TestWithParam<ParseCase> {};

TEST_P(MidiByteParserTest, SplitsTheStream)
{
    TextHandler handler;
    MidiByteParser parser(handler);
    parser.Feed(GetParam().bytes);
    EXPECT_EQ(handler.text, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Streams, MidiByteParserTest,
    testing::Values(ParseCase{"NoteOn", {0x90, 0x3C, 0x64}, "90 3C 64|"},
        ParseCase{"RunningStatus", {0x90, 0x3C, 0x64, 0x3E, 0x00}, "90 3C 64|90 3E 00|"},
        ParseCase{"ProgramChangeOneDataByte", {0xC0, 0x05, 0x06}, "C0 05|C0 06|"},
        ParseCase{"Sysex", {0xF0, 0x43, 0x10, 0xF7}, "[F0 43 10 F7]|"},
        ParseCase{"RealTimeInsideSysex", {0xF0, 0x43, 0xF8, 0x10, 0xF7}, "[F0 43 F8|10 F7]|"},
        ParseCase{"StatusCutsSysexShort", {0xF0, 0x43, 0x90, 0x3C, 0x64}, "[F0 43!|90 3C 64|"},
        ParseCase{"StrayDataIgnored", {0x3C, 0x64, 0xF6}, "F6|"},
        ParseCase{"SystemCommonEndsRunningStatus", {0x90, 0x3C, 0x64, 0xF1, 0x01, 0x3C}, "90 3C 64|F1 01|"},
        ParseCase{"SongPosition", {0xF2, 0x01, 0x02}, "F2 01 02|"},
        ParseCase{"LoneEndOfSysexIgnored", {0xF7, 0x01}, ""},
        // Undefined status bytes make no message: real-time ones anywhere, system common ones
        // ending running status (and a system-exclusive message) as any status byte does.
        ParseCase{"UndefinedRealTimeInsideANote", {0x90, 0x3C, 0xF9, 0x64, 0xFD}, "?F9|90 3C 64|?FD|"},
        ParseCase{"UndefinedSystemCommonEndsRunningStatus", {0x90, 0x3C, 0x64, 0xF4, 0x3E, 0x00, 0xF5}, "90 3C 64|?F4|?F5|"},
        ParseCase{"UndefinedInsideSysex", {0xF0, 0x43, 0xF9, 0x10, 0xF5, 0x01}, "[F0 43 ?F9|10!|?F5|"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A handler out of room stops the parser before the byte; given the rest later, the message goes
// on exactly where it stopped, whatever came between.
TEST(MidiByteParserRoom, RefusedSysexByteIsGivenAgainAndTheMessageGoesOn)
{
    TextHandler handler;
    MidiByteParser parser(handler);
    const std::vector<std::uint8_t> bytes{0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF8, 0x02, 0xF7, 0x80, 0x3C, 0x00};
    handler.room = 2;
    const std::size_t taken = parser.Feed(bytes);
    EXPECT_EQ(taken, 6u) << "the note, F0, 01 and the clock; 02 had no room";
    handler.room = 0;
    EXPECT_EQ(parser.Feed(std::span(bytes).subspan(taken)), 0u);
    handler.room = -1;
    EXPECT_EQ(parser.Feed(std::span(bytes).subspan(taken)), bytes.size() - taken);
    EXPECT_EQ(handler.text, "90 3C 64|[F0 01 F8|02 F7]|80 3C 00|");
}

} // namespace

namespace {

// Bytes lost are counted as the messages they held: running status, real time, a system-exclusive
// message and the rest of a message each counted as a person would count them.
struct CountCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t messages;
};

class MidiMessageCount : public testing::TestWithParam<CountCase> {};

TEST_P(MidiMessageCount, CountsTheMessagesInTheBytes) { EXPECT_EQ(MidiMessagesIn(GetParam().bytes), GetParam().messages); }

INSTANTIATE_TEST_SUITE_P(Bytes, MidiMessageCount,
    testing::Values(CountCase{"OneNote", {0x90, 0x3C, 0x64}, 1},
        CountCase{"TwoNotesByRunningStatus", {0x90, 0x3C, 0x64, 0x3D, 0x65}, 2},
        CountCase{"ProgramChangesByRunningStatus", {0xC0, 1, 2, 3}, 3},
        CountCase{"ClockBetweenTheBytesOfANote", {0x90, 0x3C, 0xF8, 0x64}, 2},
        CountCase{"ASysexOnce", {0xF0, 1, 2, 3, 0xF7}, 1},
        CountCase{"TheRestOfAMessage", {0x3C, 0x64}, 1},
        CountCase{"AMessageCutShort", {0x90, 0x3C}, 1},
        CountCase{"TuneRequestAndActiveSensing", {0xF6, 0xFE}, 2},
        CountCase{"Nothing", {}, 0}),
    [](const testing::TestParamInfo<CountCase>& c) { return std::string(c.param.name); });

} // namespace
