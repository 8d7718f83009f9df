// The virtual cables: what is sent to output n arrives at input n, on the cables' own thread.
#include "ReportRecorder.h"
#include "platform/midi/MidiApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class VirtualMidi : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(UseMidiBackend("virtual")); }
    void TearDown() override
    {
        midiInReset(input);
        EXPECT_EQ(midiInClose(input), MMSYSERR_NOERROR);
        EXPECT_EQ(midiOutClose(output), MMSYSERR_NOERROR);
    }
    void Open(unsigned inputCable, unsigned outputCable)
    {
        ASSERT_EQ(midiInOpen(&input, inputCable, reports.Function(), reports.Instance(), CALLBACK_FUNCTION), 0u);
        ASSERT_EQ(midiInStart(input), 0u);
        ASSERT_EQ(midiOutOpen(&output, outputCable, 0, 0, CALLBACK_NULL), 0u);
        reports.Take();
    }
    // The reports that arrive within a generous bound, once `count` are there.
    std::vector<Report> AwaitReports(std::size_t count)
    {
        std::vector<Report> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            for (const Report& r : reports.Take())
                seen.push_back(r);
            std::this_thread::yield();
        }
        return seen;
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
    Open(0, 0);
}

TEST_F(VirtualMidi, SentMessagesArriveInOrderOnTheCablesThread)
{
    Open(1, 1);
    for (DWORD note = 0; note < 100; ++note)
        ASSERT_EQ(midiOutShortMsg(output, 0x400090 | note << 8), 0u);
    const auto seen = AwaitReports(100);
    ASSERT_EQ(seen.size(), 100u);
    for (DWORD note = 0; note < 100; ++note)
        EXPECT_EQ(seen[note].param1, 0x400090u | note << 8);
    EXPECT_NE(reports.LastThread(), std::this_thread::get_id()) << "the send never delivers on the sender's thread";
}

TEST_F(VirtualMidi, OtherCableHearsNothing)
{
    Open(0, 1);
    ASSERT_EQ(midiOutShortMsg(output, 0x403C90), 0u);
    // A message on cable 0 afterwards arrives alone: nothing of cable 1 came before it.
    HMIDIOUT first = 0;
    ASSERT_EQ(midiOutOpen(&first, 0, 0, 0, CALLBACK_NULL), 0u);
    ASSERT_EQ(midiOutShortMsg(first, 0x403E90), 0u);
    const auto seen = AwaitReports(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].param1, 0x403E90u);
    midiOutClose(first);
}

} // namespace
