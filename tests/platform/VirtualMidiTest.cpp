// The virtual cables: what is sent to output n arrives at input n, from the program's loop in the
// round after the send.
#include "ReportRecorder.h"
#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiApi.h"

#include <gtest/gtest.h>

namespace {

// Each test has to call Open before it ends, because TearDown closes both handles and expects both
// closes to succeed.
class VirtualMidi : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(UseMidiBackend("virtual")); }
    void TearDown() override
    {
        midiInReset(input);
        EXPECT_EQ(midiInClose(input), MMSYSERR_NOERROR);
        EXPECT_EQ(midiOutClose(output), MMSYSERR_NOERROR);
        // Runs the loop until a round handles nothing, so no delivery still queued reaches the
        // next test.
        while (DispatchPostedMessages() != 0) {
        }
    }
    void Open(unsigned inputCable, unsigned outputCable)
    {
        ASSERT_EQ(midiInOpen(&input, inputCable, reports.Function(), reports.Instance(), CALLBACK_FUNCTION), 0u);
        ASSERT_EQ(midiInStart(input), 0u);
        ASSERT_EQ(midiOutOpen(&output, outputCable, 0, 0, CALLBACK_NULL), 0u);
        // Throws away what opening and starting reported, so the tests see only what they send.
        reports.Take();
    }

    HMIDIIN input = 0;
    HMIDIOUT output = 0;
    ReportRecorder reports;
};

TEST_F(VirtualMidi, CablesAreNamedAndNumberedAlike)
{
    ASSERT_EQ(midiInGetNumDevs(), 2u);
    ASSERT_EQ(midiOutGetNumDevs(), 2u);
    MIDIINCAPS in{};
    MIDIOUTCAPS out{};
    ASSERT_EQ(midiInGetDevCaps(1, &in, sizeof in), 0u);
    ASSERT_EQ(midiOutGetDevCaps(1, &out, sizeof out), 0u);
    EXPECT_STREQ(in.szPname, "Virtual 2");
    EXPECT_STREQ(out.szPname, "Virtual 2");
    // The checks above need no open device; this gives TearDown its two handles to close.
    Open(0, 0);
}

TEST_F(VirtualMidi, SentMessagesArriveInOrderOnTheNextRoundOfTheLoop)
{
    Open(1, 1);
    // Status 0x90 sits in the low byte, then the note, then velocity 0x40: note 5 goes out as
    // 0x400590.
    for (DWORD note = 0; note < 100; ++note)
        ASSERT_EQ(midiOutShortMsg(output, 0x400090 | note << 8), 0u);
    EXPECT_TRUE(reports.Take().empty()) << "nothing arrives inside the send";
    EXPECT_EQ(DispatchPostedMessages(), 1u) << "one delivery for the whole batch";
    const auto seen = reports.Take();
    ASSERT_EQ(seen.size(), 100u);
    for (DWORD note = 0; note < 100; ++note)
        EXPECT_EQ(seen[note].param1, 0x400090u | note << 8);
}

TEST_F(VirtualMidi, OtherCableHearsNothingAndAClosedInputDropsWhatWaits)
{
    // Input on cable 0, output on cable 1: the message goes where this input does not listen.
    Open(0, 1);
    ASSERT_EQ(midiOutShortMsg(output, 0x403C90), 0u);
    DispatchPostedMessages();
    EXPECT_TRUE(reports.Take().empty());

    HMIDIOUT first = 0;
    ASSERT_EQ(midiOutOpen(&first, 0, 0, 0, CALLBACK_NULL), 0u);
    ASSERT_EQ(midiOutShortMsg(first, 0x403E90), 0u);
    // This time the message was sent on the input's own cable and still waits for the loop when
    // the reset comes, so the round below must hand over nothing.
    midiInReset(input);
    DispatchPostedMessages();
    EXPECT_TRUE(reports.Take().empty()) << "a stopped input is given nothing";
    midiOutClose(first);
}

} // namespace
