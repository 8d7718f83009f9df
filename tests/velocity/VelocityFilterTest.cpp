/*
 * Drives the input filter from end to end: messages are queued in an in-memory input,
 * FilterMidiInput drains them, and the in-memory output records what was sent. The filter reads
 * global state, namely the tables Vel, ReleaseVel and PressureVel and the flag velmodefrag, so a
 * test has to set that up before the call and undo it afterwards. The fixture does this for Vel
 * and the flag; the release and pressure test restores the other two tables itself. One
 * parameterized test covers single messages, while the rest cover mixed sequences, order and a
 * failing send.
 */
#include "InMemoryMidi.h"
#include "PlainFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Each test starts from a known table: entry i = 127 - i, so a rewrite is always visible.
class VelocityFilterTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < Vel.size(); ++i)
            Vel[i] = static_cast<std::int16_t>(127 - i);
        velmodefrag = 1;
    }
    void TearDown() override
    {
        // These are globals that outlive the fixture, so whatever a test wrote is wiped here, also
        // when an assertion ended the test early.
        Vel.fill(0);
        velmodefrag = 0;
    }

    InMemoryInput input;
    InMemoryOutput output;
};

// One message with the data byte expected back. The first data byte is fixed at 60 in the test, so
// a case varies only status, second data byte, flag and table entry.
struct RuleCase {
    const char* name;
    std::uint8_t mode;  // velmodefrag
    std::uint8_t status, data2;
    std::int16_t entry;  // stored at Vel[data2] when data2 < 128
    std::uint8_t expected;
};

class VelocityRuleTest : public VelocityFilterTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(VelocityRuleTest, RewritesNoteOnsOnly)
{
    const RuleCase& c = GetParam();
    velmodefrag = c.mode;
    // The cases with 128 and 255 lie beyond the table's 0 to 127 range and must not be used as an
    // index; their entry value is ignored.
    if (c.data2 < 128)
        Vel[c.data2] = c.entry;
    // Written after the case's own entry, so it replaces that entry when data2 is 0. A filter that
    // looked velocity 0 up would then send 99 instead of the expected 0.
    Vel[0] = 99;  // velocity 0 never consults the table
    input.Queue(c.status, 60, c.data2);

    FilterMidiInput(input, output);

    // ASSERT rather than EXPECT, because the next line indexes the first message and an empty list
    // must end the test here.
    ASSERT_EQ(output.sent.size(), 1u);
    EXPECT_EQ(output.sent[0], (SentMessage{c.status, 60, c.expected, {}}));
}

// The flag matters only for velocity 1: with 1 it becomes 0, with 0 it takes its entry, 77.
// Entries outside 0 to 127 are clamped, so 300 sends 127 and -1 sends 0. The note-off and key
// pressure cases expect 64 back although Vel[64] is 5, which shows that Vel is not applied to
// them. The last argument turns each name into part of the test's name, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rules, VelocityRuleTest,
    testing::Values(RuleCase{"NoteOnVelocity0Piano", 1, 0x90, 0, 0, 0},
        RuleCase{"NoteOnVelocity0Synth", 0, 0x90, 0, 0, 0},
        RuleCase{"Velocity1PianoBecomes0", 1, 0x90, 1, 77, 0},
        RuleCase{"Velocity1SynthIsMapped", 0, 0x90, 1, 77, 77},
        RuleCase{"Velocity64Mapped", 1, 0x90, 64, 100, 100},
        RuleCase{"Channel16MappedAlike", 0, 0x9F, 64, 100, 100},
        RuleCase{"EntryZeroSilences", 0, 0x90, 80, 0, 0},
        RuleCase{"Entry200Clamped", 0, 0x90, 10, 200, 127},
        RuleCase{"Entry300Clamped", 0, 0x90, 10, 300, 127},
        RuleCase{"EntryMinus1Clamped", 0, 0x90, 10, -1, 0},
        RuleCase{"Velocity128PassesUnchanged", 0, 0x90, 128, 0, 128},
        RuleCase{"Velocity255PassesUnchanged", 1, 0x90, 255, 0, 255},
        RuleCase{"NoteOffUnchanged", 1, 0x80, 64, 5, 64},
        RuleCase{"KeyPressureUnchanged", 1, 0xA0, 64, 5, 64},
        RuleCase{"ControllerUnchanged", 1, 0xB0, 1, 5, 1},
        RuleCase{"PitchBendUnchanged", 0, 0xE3, 64, 5, 64}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The release curve maps a note-off's velocity, the pressure curve channel and key pressure, each
// exactly by its own table on every channel, with a 14-bit prefix waiting or not; a note-on of
// velocity 0 and everything else pass as played.
TEST_F(VelocityFilterTest, ReleaseAndPressureGoThroughTheirOwnCurves)
{
    // Sets both curves for this test and puts them back to identity (entry v = v) in the
    // destructor, which also runs when the filter throws. Other tests, such as the one expecting a
    // note-off of 64 to stay 64, rely on that identity.
    struct Curves {
        Curves()
        {
            for (std::size_t v = 0; v < 128; ++v) {
                // Integer halving: 64 gives 32 and 127 gives 63.
                ReleaseVel[v] = static_cast<std::int16_t>(v / 2);
                // Differs from the release curve at every index, so a mix-up of tables shows: 0
                // gives 1, 10 gives 21, and 70 would give 141 but is held at 127.
                PressureVel[v] = static_cast<std::int16_t>(std::min<std::size_t>(127, v * 2 + 1));
            }
        }
        ~Curves()
        {
            std::iota(ReleaseVel.begin(), ReleaseVel.end(), std::int16_t{0});
            std::iota(PressureVel.begin(), PressureVel.end(), std::int16_t{0});
        }
    } curves;
    // The final note-on still goes through Vel, where the fixture's entry 64 is 127 - 64 = 63.
    velmodefrag = 0;
    // Channel pressure (0xD0) carries its value in the first data byte, key pressure (0xA0) in the
    // second, so the two check different bytes of the message.
    const std::vector<SentMessage> sent{
        {0x80, 60, 64, {}},  {0x8F, 61, 127, {}}, {0x80, 62, 0, {}},  {0x90, 63, 0, {}},  {0xD0, 10, 0, {}},
        {0xD5, 100, 0, {}},  {0xA0, 60, 0, {}},   {0xA9, 61, 70, {}}, {0xB0, 88, 5, {}},  {0x80, 60, 64, {}},
        {0xB1, 88, 6, {}},   {0xD1, 20, 0, {}},   {0xB0, 7, 100, {}}, {0xE0, 0, 64, {}},  {0x90, 60, 64, {}}};
    const std::vector<SentMessage> expected{
        {0x80, 60, 32, {}},  {0x8F, 61, 63, {}},  {0x80, 62, 0, {}},  {0x90, 63, 0, {}},  {0xD0, 21, 0, {}},
        {0xD5, 127, 0, {}},  {0xA0, 60, 1, {}},   {0xA9, 61, 127, {}},
        {0xB0, 88, 5, {}},   {0x80, 60, 32, {}},  // the prefix before a note-off goes unchanged, first
        {0xB1, 88, 6, {}},   {0xD1, 41, 0, {}},   {0xB0, 7, 100, {}}, {0xE0, 0, 64, {}},  {0x90, 60, 63, {}}};
    for (const SentMessage& m : sent)
        input.Queue(m.status, m.data1, m.data2);
    FilterMidiInput(input, output);
    EXPECT_EQ(output.sent, expected);
}

TEST_F(VelocityFilterTest, AllZeroTableSilencesEveryNoteOn)
{
    Vel.fill(0);
    velmodefrag = 0;
    for (std::uint8_t v = 1; v < 128; ++v)
        input.Queue(0x90, 60, v);
    FilterMidiInput(input, output);
    // Silenced notes are still sent, with velocity 0, and not dropped: 127 in, 127 out.
    ASSERT_EQ(output.sent.size(), 127u);
    for (const auto& m : output.sent)
        EXPECT_EQ(m.data2, 0);
}

TEST_F(VelocityFilterTest, DrainsEverythingInOrderInOneCall)
{
    input.Queue(0x90, 60, 100);
    // The system-exclusive message sits between two short ones, so sending it out of turn would
    // break the order checked below.
    input.QueueSysex({0xF0, 0x43, 0x10, 0x4C, 0xF7});
    input.Queue(0x80, 60, 64);
    FilterMidiInput(input, output);

    EXPECT_EQ(input.GetEventCount(), 0);
    ASSERT_EQ(output.sent.size(), 3u);
    EXPECT_EQ(output.sent[0], (SentMessage{0x90, 60, 27, {}}));
    EXPECT_EQ(output.sent[1], (SentMessage{0xF0, 0, 0, {0xF0, 0x43, 0x10, 0x4C, 0xF7}}));
    EXPECT_EQ(output.sent[2], (SentMessage{0x80, 60, 64, {}}));
}

TEST_F(VelocityFilterTest, FailedSendEndsTheLoopAndKeepsTheRestQueued)
{
    // Under the sanitizers a leaked event of a failed send would fail this test.
    input.QueueSysex(std::vector<std::uint8_t>(200, 0x11));
    input.Queue(0x90, 60, 100);
    input.Queue(0x90, 61, 100);
    output.failing = true;

    EXPECT_THROW(FilterMidiInput(input, output), Exception);
    // Three were queued and two remain: the message whose send failed has already left the input.
    // It is not tried again, so the second call sends just the two note-ons.
    EXPECT_EQ(input.GetEventCount(), 2);

    output.failing = false;
    FilterMidiInput(input, output);
    EXPECT_EQ(output.sent.size(), 2u);
}

// Uses no fixture because no table or flag is involved. A null Sysex with length 0 is what marks
// an event as carrying no long message.
TEST(MidiEvent, FreshEventIsEmptyAndShort)
{
    const TMidiEvent event;
    EXPECT_EQ(event.MidiMessage, 0);
    EXPECT_EQ(event.Data1, 0);
    EXPECT_EQ(event.Data2, 0);
    EXPECT_EQ(event.Time, 0u);
    EXPECT_EQ(event.SysexLength, 0);
    EXPECT_EQ(event.Sysex, nullptr);
}

} // namespace
