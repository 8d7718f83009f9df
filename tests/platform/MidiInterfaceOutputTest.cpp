// The output half of the MIDI interface, on the test backend.
#include "ReportRecorder.h"
#include "platform/midi/MidiApi.h"
#include "TestMidiBackend.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends through the output calls and compares the bytes that reached each test device, as well as
// the reports made to the callback. A short message is packed into one number, while a long one
// needs a prepared header and is answered with MOM_DONE. Notes and pedals left on are remembered
// between calls, so a reset sends only what is needed to silence them. TakeSent empties what it
// returns, so each check sees only what was sent since the last one.
class MidiInterfaceOutput : public testing::Test {
protected:
    void SetUp() override
    {
        InstallTestMidi();
        ASSERT_EQ(midiOutGetNumDevs(), 2u);
        // Discards whatever is still recorded for either device, so the first check sees only this
        // test's bytes.
        TestMidi().TakeSent(0);
        TestMidi().TakeSent(1);
    }
    void TearDown() override
    {
        if (handle) {
            // Nothing is reset first, so closing must succeed even with a note still sounding.
            EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
        }
        TestMidi().ClearFailures();
        EXPECT_EQ(TestMidi().OpenPorts(), 0u);
    }
    void Open(unsigned device = 0)
    {
        ASSERT_EQ(midiOutOpen(&handle, device, recorder.Function(), recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        ASSERT_EQ(recorder.TakeKinds(), std::vector<std::uint32_t>{MOM_OPEN});
    }

    HMIDIOUT handle = 0;
    ReportRecorder recorder;
};

TEST_F(MidiInterfaceOutput, MapperExistsAndSendsToTheFirstDevice)
{
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "MIDI Mapper");
    EXPECT_EQ(caps.wTechnology, MOD_MAPPER);
    ASSERT_EQ(midiOutGetDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Virtual 2");
    EXPECT_EQ(midiOutGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    // MIDI_MAPPER is -1 as an unsigned number; its neighbour -2 must be refused like any other
    // number past the devices.
    EXPECT_EQ(midiOutGetDevCaps(static_cast<unsigned>(-2), &caps, sizeof caps), MMSYSERR_BADDEVICEID);

    Open(MIDI_MAPPER);
    ASSERT_EQ(midiOutShortMsg(handle, 0x643C90), MMSYSERR_NOERROR);
    // The mapper is no device of its own: its bytes turn up at device 0.
    EXPECT_EQ(TestMidi().TakeSent(0), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
}

// A packed message, the byte messages the device should get (an empty list if none), and the code
// the call returns.
struct ShortCase {
    const char* name;
    DWORD message;
    std::vector<Bytes> sent;
    MMRESULT result;
};

class VirtualMidiShort : public MidiInterfaceOutput, public testing::WithParamInterface<ShortCase> {};

TEST_P(VirtualMidiShort, SendsTheMessageLength)
{
    // Device 1 and not the default 0, so bytes sent to the wrong device would be noticed.
    Open(1);
    EXPECT_EQ(midiOutShortMsg(handle, GetParam().message), GetParam().result);
    EXPECT_EQ(TestMidi().TakeSent(1), GetParam().sent);
}

// The status byte decides the length: 0x000505C0 goes out as C0 05 without its second 05, and F8
// goes out alone. Data bytes are passed on as given, even C8, which is above 7F. In 0x00643C10 the
// low byte is 10, below 80 and so no status, and the call is refused.
INSTANTIATE_TEST_SUITE_P(Messages, VirtualMidiShort,
    testing::Values(ShortCase{"NoteOn", 0x00643C90, {{0x90, 0x3C, 0x64}}, MMSYSERR_NOERROR},
        ShortCase{"TopByteIgnored", 0x77643C90, {{0x90, 0x3C, 0x64}}, MMSYSERR_NOERROR},
        ShortCase{"ProgramChangeSendsOneDataByte", 0x000505C0, {{0xC0, 0x05}}, MMSYSERR_NOERROR},
        ShortCase{"BankSelect", 0x00C800B0, {{0xB0, 0x00, 0xC8}}, MMSYSERR_NOERROR},
        ShortCase{"Clock", 0x000000F8, {{0xF8}}, MMSYSERR_NOERROR},
        ShortCase{"EmptySysexSendsNothing", 0x000000F0, {}, MMSYSERR_NOERROR},
        ShortCase{"NoStatusRefused", 0x00643C10, {}, MMSYSERR_INVALPARAM}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MidiInterfaceOutput, LongMessageIsSentAndReportedDone)
{
    Open();
    char bytes[] = {'\xF0', 0x43, 0x10, '\xF7'};
    MIDIHDR hdr{};
    hdr.lpData = bytes;
    hdr.dwBufferLength = sizeof bytes;
    EXPECT_EQ(midiOutLongMsg(handle, &hdr, sizeof hdr), MIDIERR_UNPREPARED);
    ASSERT_EQ(midiOutPrepareHeader(handle, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(handle, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // One message here and one report below: the refused first try sent nothing and reported
    // nothing.
    EXPECT_EQ(TestMidi().TakeSent(0), (std::vector<Bytes>{{0xF0, 0x43, 0x10, 0xF7}}));
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{MOM_DONE, reinterpret_cast<DWORD_PTR>(&hdr), 0}}));
    EXPECT_EQ(hdr.dwFlags, MHDR_PREPARED | MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(handle, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // Unpreparing takes away MHDR_PREPARED alone; MHDR_DONE stays set.
    EXPECT_EQ(hdr.dwFlags, MHDR_DONE);
}

// What the reset sends after what was sent before it: a note-off for each note still sounding and
// the pedal let go where it is held, nothing for what already ended.
struct ResetCase {
    const char* name;
    std::vector<DWORD> sent;
    std::vector<Bytes> silencing;
};

class OutputReset : public MidiInterfaceOutput, public testing::WithParamInterface<ResetCase> {};

TEST_P(OutputReset, SilencesWhatTheDeviceLeftSounding)
{
    Open();
    for (const DWORD message : GetParam().sent)
        ASSERT_EQ(midiOutShortMsg(handle, message), MMSYSERR_NOERROR);
    // Drops the case's own messages, so the next check sees only what the reset adds.
    TestMidi().TakeSent(0);
    ASSERT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(TestMidi().TakeSent(0), GetParam().silencing);
    // Everything was silenced: a second reset has nothing to send.
    ASSERT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    EXPECT_TRUE(TestMidi().TakeSent(0).empty());
}

// Channels are silenced from the lowest up, and a channel's notes before its pedal. 0x7F40B0 is
// controller 64, the pedal, pressed on channel 0, and the reset answers with B0 64 0. A note ends
// by a note-on with velocity 0 (0x003C90) as well as by a note-off (0x404080). 0x007BB0 is
// controller 123, all notes off, for channel 0 only, so the note sent afterwards on the next
// channel still needs its 81 3C 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputReset,
    testing::Values(
        ResetCase{"NothingSent", {}, {}},
        ResetCase{"HeldNotesOnThreeChannelsAndThePedal",
                  {0x643C90, 0x644091, 0x64249F, 0x7F40B0},
                  {{0x80, 0x3C, 64}, {0xB0, 64, 0}, {0x81, 0x40, 64}, {0x8F, 0x24, 64}}},
        ResetCase{"EndedNotesAndALiftedPedalNeedNothing",
                  {0x643C90, 0x003C90, 0x644090, 0x404080, 0x7F40B0, 0x0040B0},
                  {}},
        ResetCase{"AllNotesOffEndsTheChannelsNotes", {0x643C90, 0x643D90, 0x007BB0, 0x643C91}, {{0x81, 0x3C, 64}}},
        ResetCase{"ASystemResetEndsEverything", {0x643C90, 0x7F40B0, 0xFF}, {}},
        ResetCase{"OtherMessagesChangeNothing", {0x643C90, 0x6407B0, 0x4000E0, 0x05C0}, {{0x80, 0x3C, 64}}}),
    [](const testing::TestParamInfo<ResetCase>& param) { return std::string(param.param.name); });

TEST_F(MidiInterfaceOutput, ResetWithNothingSoundingSendsNothingAndCloseReports)
{
    Open();
    ASSERT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    EXPECT_TRUE(TestMidi().TakeSent(0).empty());
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    // The reset made no report of its own, so MOM_CLOSE stands alone.
    EXPECT_EQ(recorder.TakeKinds(), std::vector<std::uint32_t>{MOM_CLOSE});
    EXPECT_EQ(midiOutShortMsg(handle, 0x643C90), MMSYSERR_INVALHANDLE);
    // Keeps TearDown from closing the handle again.
    handle = 0;
}

TEST_F(MidiInterfaceOutput, InjectedFailureLeavesNothingSent)
{
    Open();
    TestMidi().FailNext(TestMidiCall::OutShortMsg, MidiPortError::NotReady);
    EXPECT_EQ(midiOutShortMsg(handle, 0x643C90), MIDIERR_NOTREADY);
    EXPECT_TRUE(TestMidi().TakeSent(0).empty());
    HMIDIOUT second = 0;
    // The failed send did not close the port, so device 0 is still taken.
    EXPECT_EQ(midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
}

} // namespace
