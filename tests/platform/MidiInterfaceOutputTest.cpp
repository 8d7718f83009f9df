// The output half of the MIDI interface, on the test backend.
#include "ReportRecorder.h"
#include "platform/midi/MidiApi.h"
#include "TestMidiBackend.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class MidiInterfaceOutput : public testing::Test {
protected:
    void SetUp() override
    {
        InstallTestMidi();
        ASSERT_EQ(midiOutGetNumDevs(), 2u);
        TestMidi().TakeSent(0);
        TestMidi().TakeSent(1);
    }
    void TearDown() override
    {
        if (handle) {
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
    EXPECT_EQ(midiOutGetDevCaps(static_cast<unsigned>(-2), &caps, sizeof caps), MMSYSERR_BADDEVICEID);

    Open(MIDI_MAPPER);
    ASSERT_EQ(midiOutShortMsg(handle, 0x643C90), MMSYSERR_NOERROR);
    EXPECT_EQ(TestMidi().TakeSent(0), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
}

struct ShortCase {
    const char* name;
    DWORD message;
    std::vector<Bytes> sent;
    MMRESULT result;
};

class VirtualMidiShort : public MidiInterfaceOutput, public testing::WithParamInterface<ShortCase> {};

TEST_P(VirtualMidiShort, SendsTheMessageLength)
{
    Open(1);
    EXPECT_EQ(midiOutShortMsg(handle, GetParam().message), GetParam().result);
    EXPECT_EQ(TestMidi().TakeSent(1), GetParam().sent);
}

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
    EXPECT_EQ(TestMidi().TakeSent(0), (std::vector<Bytes>{{0xF0, 0x43, 0x10, 0xF7}}));
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{MOM_DONE, reinterpret_cast<DWORD_PTR>(&hdr), 0}}));
    EXPECT_EQ(hdr.dwFlags, MHDR_PREPARED | MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(handle, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_EQ(hdr.dwFlags, MHDR_DONE);
}

TEST_F(MidiInterfaceOutput, ResetSilencesEveryChannelAndCloseReports)
{
    Open();
    ASSERT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    const auto sent = TestMidi().TakeSent(0);
    ASSERT_EQ(sent.size(), 32u);
    EXPECT_EQ(sent[1], (Bytes{0xB0, 123, 0}));
    EXPECT_EQ(sent[31], (Bytes{0xBF, 123, 0}));
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(recorder.TakeKinds(), std::vector<std::uint32_t>{MOM_CLOSE});
    EXPECT_EQ(midiOutShortMsg(handle, 0x643C90), MMSYSERR_INVALHANDLE);
    handle = 0;
}

TEST_F(MidiInterfaceOutput, InjectedFailureLeavesNothingSent)
{
    Open();
    TestMidi().FailNext(TestMidiCall::OutShortMsg, MidiPortError::NotReady);
    EXPECT_EQ(midiOutShortMsg(handle, 0x643C90), MIDIERR_NOTREADY);
    EXPECT_TRUE(TestMidi().TakeSent(0).empty());
    HMIDIOUT second = 0;
    EXPECT_EQ(midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
}

} // namespace
