// 14-bit velocity: a control change 88 (low 7 bits) and the note-on after it on its channel (high
// 7 bits) go through the curve as one value and leave as a pair; everything else as 7-bit.
#include "InMemoryMidi.h"
#include "PrefixStreams.h"
#include "velocity/HighResolutionVelocity.h"
#include "PlainFilter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Messages = std::vector<TShortMessage>;

constexpr TShortMessage Prefix(std::uint8_t low, std::uint8_t channel = 0) { return {static_cast<std::uint8_t>(0xB0 | channel), 88, low}; }
constexpr TShortMessage NoteOn(std::uint8_t velocity, std::uint8_t channel = 0)
{
    return {static_cast<std::uint8_t>(0x90 | channel), 60, velocity};
}

TVelocityTable Identity()
{
    TVelocityTable table;
    std::iota(table.begin(), table.end(), std::int16_t{0});
    return table;
}
// Entry v is 2v up to 127: a slope of two, so that a low half lands between two entries.
TVelocityTable Steep()
{
    TVelocityTable table;
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = static_cast<std::int16_t>(std::min<std::size_t>(2 * v, 127));
    return table;
}

struct PairCase {
    const char* name;
    TVelocityTable (*curve)();
    bool piano;
    Messages in, out;  // out: what leaves, a prefix still waiting at the end let go unchanged
};
class HighResolution : public testing::TestWithParam<PairCase> {};

TEST_P(HighResolution, PairsGoThroughTheCurveAsOneValue)
{
    const PairCase& c = GetParam();
    const TVelocityTable curve = c.curve();
    TVelocityPrefixes prefixes;
    Messages out;
    for (const TShortMessage& m : c.in)
        for (const TShortMessage& sent : prefixes.Pass(m, {curve, c.piano}))
            out.push_back(sent);
    for (const TShortMessage& sent : prefixes.Flush())
        out.push_back(sent);
    EXPECT_EQ(out, c.out);
}

// 14-bit values as high * 128 + low; through Steep, v = 20 + low / 128 gives 40 + low / 64.
INSTANTIATE_TEST_SUITE_P(Table, HighResolution, testing::Values(
    PairCase{"IdentityLeavesThePairAsItCame", Identity, false, {Prefix(50), NoteOn(64)}, {Prefix(50), NoteOn(64)}},
    PairCase{"ASlopeInterpolatesTheLowHalf", Steep, false, {Prefix(64), NoteOn(20)}, {Prefix(0), NoteOn(41)}},
    PairCase{"OnAnEntry", Steep, false, {Prefix(0), NoteOn(20)}, {Prefix(0), NoteOn(40)}},
    PairCase{"JustBelowTheNextEntry", Steep, false, {Prefix(127), NoteOn(20)}, {Prefix(126), NoteOn(41)}},
    PairCase{"Entry127HoldsFrom127Up", Identity, false, {Prefix(100), NoteOn(127)}, {Prefix(0), NoteOn(127)}},
    PairCase{"WhereTheCurveFlattensAt127", Steep, false, {Prefix(64), NoteOn(63)}, {Prefix(64), NoteOn(126)}},
    PairCase{"PianoSilencesHigh1", Identity, true, {Prefix(90), NoteOn(1)}, {Prefix(0), NoteOn(0)}},
    PairCase{"PianoLetsHigh2Sound", Identity, true, {Prefix(90), NoteOn(2)}, {Prefix(90), NoteOn(2)}},
    PairCase{"ANoteOnWithoutAPrefixIsMappedAsToday", Steep, false, {NoteOn(20)}, {NoteOn(40)}},
    PairCase{"APrefixWaitsBeyondAnotherChannelsNote", Steep, false, {Prefix(64), NoteOn(20, 1), NoteOn(20)},
             {NoteOn(40, 1), Prefix(0), NoteOn(41)}},
    PairCase{"AControlChangeBetweenLetsThePrefixGoUnchanged", Steep, false,
             {Prefix(64), {0xB0, 7, 100}, NoteOn(20)}, {Prefix(64), {0xB0, 7, 100}, NoteOn(40)}},
    PairCase{"TwoPrefixesInARowTheLastPairs", Steep, false, {Prefix(10), Prefix(64), NoteOn(20)},
             {Prefix(10), Prefix(0), NoteOn(41)}},
    PairCase{"ANoteOffFormLetsThePrefixGo", Steep, false, {Prefix(64), NoteOn(0)}, {Prefix(64), NoteOn(0)}},
    PairCase{"APrefixWithNothingAfterItGoesUnchanged", Steep, false, {Prefix(33, 5)}, {Prefix(33, 5)}},
    PairCase{"SystemMessagesDoNotBreakAPair", Steep, false, {Prefix(64), {0xF8, 0, 0}, NoteOn(20)},
             {{0xF8, 0, 0}, Prefix(0), NoteOn(41)}}),
    [](const auto& named) { return std::string(named.param.name); });

// The filter keeps a prefix that came at the end of one cycle for the note-on of the next.
TEST(HighResolutionFilter, APairSplitAcrossCyclesStaysAPair)
{
    Vel = Steep();
    velmodefrag = 0;
    InMemoryInput input;
    InMemoryOutput output;
    TVelocityPrefixes prefixes;
    std::vector<std::pair<int, int>> notes;
    const auto record = [&](std::uint8_t in, std::uint8_t out) { notes.emplace_back(in, out); };
    input.Queue(0xB0, 88, 64);
    FilterMidiInput(input, output, prefixes, record);
    EXPECT_TRUE(output.sent.empty()) << "the prefix waits for what follows it";
    input.Queue(0x90, 60, 20);
    FilterMidiInput(input, output, prefixes, record);
    ASSERT_EQ(output.sent.size(), 2u);
    EXPECT_EQ(output.sent[0].status, 0xB0);
    EXPECT_EQ(output.sent[0].data2, 0);
    EXPECT_EQ(output.sent[1].status, 0x90);
    EXPECT_EQ(output.sent[1].data2, 41);
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{20, 41}})) << "the histograms count the high 7 bits";
    Vel.fill(0);
}

// The table of prefix streams that the plugin runs too (tests/lv2): the filter gives the same.
class PrefixStreamThroughTheFilter : public testing::TestWithParam<PrefixStream> {};

TEST_P(PrefixStreamThroughTheFilter, LeavesAsTheTableSays)
{
    for (std::size_t v = 0; v < Vel.size(); ++v)
        Vel[v] = static_cast<std::int16_t>(v);
    velmodefrag = 0;
    InMemoryInput input;
    InMemoryOutput output;
    for (const auto& m : GetParam().sent)
        input.Queue(m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0);
    FilterMidiInput(input, output);
    std::vector<std::vector<std::uint8_t>> left;
    for (const SentMessage& m : output.sent) {
        std::vector<std::uint8_t> bytes{m.status, m.data1, m.data2};
        bytes.resize(m.status >= 0xF0 ? 1 : ChannelMessageLength(m.status));
        left.push_back(bytes);
    }
    EXPECT_EQ(left, GetParam().expected);
    Vel.fill(0);
}

INSTANTIATE_TEST_SUITE_P(Streams, PrefixStreamThroughTheFilter, testing::ValuesIn(PrefixStreams()),
                         [](const testing::TestParamInfo<PrefixStream>& s) { return std::string(s.param.name); });

} // namespace
