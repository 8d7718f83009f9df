// The input half of the MIDI interface, on the test backend.
#include "ReportRecorder.h"
#include "platform/midi/MidiApi.h"
#include "TestMidiBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Opens an input on the test backend, injects raw bytes as if they came in on a cable, and checks
// the reports the callback recorded. Short messages arrive as MIM_DATA. System-exclusive bytes go
// into buffers that were first prepared and then added, and each buffer comes back as
// MIM_LONGDATA. The fixture owns the headers and their data, which must stay in place while the
// device holds them. TearDown resets and closes a handle that is not zero, so a test that closes
// its own must set it back to zero.
class MidiInterfaceInput : public testing::Test {
protected:
    void SetUp() override
    {
        InstallTestMidi();
        ASSERT_EQ(midiInGetNumDevs(), 2u);
    }
    void TearDown() override
    {
        if (handle) {
            // Closing is refused while buffers are still queued, so the reset has to hand them
            // back first.
            midiInReset(handle);
            EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
        }
        TestMidi().ClearFailures();
        // A port left open fails the test that left it, not a later one.
        EXPECT_EQ(TestMidi().OpenPorts(), 0u);
    }
    void Open(unsigned device = 0)
    {
        ASSERT_EQ(midiInOpen(&handle, device, recorder.Function(), recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        // Takes MIM_OPEN out of the recorder, so later checks see only what the test itself
        // caused.
        ASSERT_EQ(recorder.TakeKinds(), std::vector<std::uint32_t>{MIM_OPEN});
    }
    MIDIHDR* Buffer(std::size_t i, DWORD size)
    {
        // Sized before its address goes into the header: resizing the string later could move the
        // bytes the header points to.
        data[i].assign(size, '\0');
        // Clears the flags too, so a header used again starts out unprepared and not queued.
        headers[i] = MIDIHDR{};
        headers[i].lpData = data[i].data();
        headers[i].dwBufferLength = size;
        return &headers[i];
    }
    // Feeds device 0, whichever device was opened; the result is false once that port is closed.
    static bool Inject(const Bytes& bytes) { return TestMidi().Inject(0, bytes); }

    // Zero means nothing is open, which is what TearDown goes by.
    HMIDIIN handle = 0;
    ReportRecorder recorder;
    std::array<MIDIHDR, 4> headers{};
    std::array<std::string, 4> data;
};

TEST_F(MidiInterfaceInput, DevicesHaveTheirNames)
{
    MIDIINCAPS caps{};
    ASSERT_EQ(midiInGetDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Virtual 2");
    // With two devices the valid numbers are 0 and 1, so 2 is the first past the end.
    EXPECT_EQ(midiInGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiInGetDevCaps(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
}

TEST_F(MidiInterfaceInput, LongNamesAreKeptTo255Characters)
{
    const std::string longName(300, 'n');
    TestMidi().SetDevices({longName}, {"Virtual 1"});
    ASSERT_EQ(midiInGetNumDevs(), 1u);
    MIDIINCAPS caps{};
    ASSERT_EQ(midiInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(caps.szPname), longName.substr(0, 255));
    // Puts back two inputs and two outputs, the number of devices that SetUp insists on.
    TestMidi().SetDevices({"Virtual 1", "Virtual 2"}, {"Virtual 1", "Virtual 2"});
    midiInGetNumDevs();
}

TEST_F(MidiInterfaceInput, ShortMessagesArriveOnlyAfterStartAndCloseReports)
{
    Open();
    // The open port takes the bytes even before the start; they are just not reported.
    EXPECT_TRUE(Inject({0x90, 0x3C, 0x64}));
    EXPECT_TRUE(recorder.Take().empty()) << "nothing before midiInStart";
    ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
    Inject({0x90, 0x3C, 0x64, 0x3E, 0x00});
    const auto reports = recorder.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].msg, MIM_DATA);
    // The status sits in the low byte and the data bytes above it: 0x90 + (0x3C << 8) + (0x64 <<
    // 16) = 0x643C90.
    EXPECT_EQ(reports[0].param1, 0x643C90u);
    // The second note came without a status byte and gets the 0x90 of the first.
    EXPECT_EQ(reports[1].param1, 0x003E90u) << "running status";
    EXPECT_LT(reports[0].param2, 1000u) << "milliseconds since start";

    ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
    Inject({0x90, 0x3C, 0x64});
    ASSERT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
    // The note injected after the reset would show up here as MIM_DATA ahead of MIM_CLOSE.
    EXPECT_EQ(recorder.TakeKinds(), std::vector<std::uint32_t>{MIM_CLOSE}) << "reset stops input";
    EXPECT_FALSE(Inject({0x90, 0x3C, 0x64}));
    EXPECT_EQ(midiInStart(handle), MMSYSERR_INVALHANDLE);
    // Already closed above; without this TearDown would close the handle a second time and fail.
    handle = 0;
}

TEST_F(MidiInterfaceInput, SysexSpansThreeBuffersInOrder)
{
    Open();
    for (std::size_t i = 0; i < 3; ++i) {
        MIDIHDR* hdr = Buffer(i, 4);
        ASSERT_EQ(midiInPrepareHeader(handle, hdr, sizeof *hdr), MMSYSERR_NOERROR);
        EXPECT_EQ(hdr->dwFlags, MHDR_PREPARED);
        ASSERT_EQ(midiInAddBuffer(handle, hdr, sizeof *hdr), MMSYSERR_NOERROR);
        EXPECT_EQ(hdr->dwFlags, MHDR_PREPARED | MHDR_INQUEUE);
    }
    midiInStart(handle);
    // Ten bytes in two pieces: F0 1 2 3 fills the first buffer, 4 5 begins the second, 6 7 fills
    // it, and 8 F7 goes into the third. The break between the two injections must not show in the
    // buffers.
    Inject({0xF0, 1, 2, 3, 4, 5});
    Inject({6, 7, 8, 0xF7});

    const auto reports = recorder.Take();
    ASSERT_EQ(reports.size(), 3u);
    const DWORD expectedBytes[] = {4, 4, 1};
    const std::string expectedData[] = {std::string("\xF0\x01\x02\x03", 4), "\x04\x05\x06\x07", "\x08\xF7"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reports[i].msg, MIM_LONGDATA);
        // param1 is the header's address, so this also proves that the buffers come back in the
        // order they were added.
        EXPECT_EQ(reports[i].param1, reinterpret_cast<DWORD_PTR>(&headers[i]));
        EXPECT_EQ(headers[i].dwFlags, MHDR_PREPARED | MHDR_DONE);
    }
    EXPECT_EQ(headers[2].dwBytesRecorded, 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(headers[i].dwBytesRecorded, expectedBytes[i]);
    EXPECT_EQ(data[0], expectedData[0]);
    EXPECT_EQ(data[1], expectedData[1]);
    // F7 ends the message after two of the four bytes, so only those two are compared.
    EXPECT_EQ(data[2].substr(0, 2), expectedData[2]);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(midiInUnprepareHeader(handle, &headers[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
}

TEST_F(MidiInterfaceInput, WithNoBufferFreeSysexBytesAreDroppedAndCounted)
{
    Open();
    MIDIHDR* hdr = Buffer(0, 3);
    midiInPrepareHeader(handle, hdr, sizeof *hdr);
    midiInAddBuffer(handle, hdr, sizeof *hdr);
    midiInStart(handle);
    // Six bytes for a buffer of three: F0 1 2 fill it and are reported at once, while 3, 4 and F7
    // find no buffer and make the three dropped bytes.
    Inject({0xF0, 1, 2, 3, 4, 0xF7});
    EXPECT_EQ(recorder.TakeKinds(), std::vector<std::uint32_t>{MIM_LONGDATA});
    std::uint64_t dropped = 0;
    ASSERT_EQ(midiInGetDroppedBytes(handle, &dropped), MMSYSERR_NOERROR);
    EXPECT_EQ(dropped, 3u);
    EXPECT_EQ(data[0], std::string("\xF0\x01\x02", 3)) << "nothing written past the buffer";
}

// Undefined status bytes never reach the program as messages; they are counted by the input.
TEST_F(MidiInterfaceInput, UndefinedStatusBytesAreDroppedAndCounted)
{
    Open();
    midiInStart(handle);
    // Four undefined bytes: F4 before the note, F9 between its two data bytes, FD and F5 after it.
    // F9 is in the real-time range, so the note goes on around it and arrives whole.
    Inject({0xF4, 0x90, 0x3C, 0xF9, 0x64, 0xFD, 0xF5});
    const auto reports = recorder.Take();
    ASSERT_EQ(reports.size(), 1u) << "the note alone";
    EXPECT_EQ(reports[0].param1, 0x643C90u);
    std::uint64_t undefined = 0;
    ASSERT_EQ(midiInGetUndefinedBytes(handle, &undefined), MMSYSERR_NOERROR);
    EXPECT_EQ(undefined, 4u);
}

TEST_F(MidiInterfaceInput, ResetHandsEveryPendingBufferBackEmpty)
{
    Open();
    for (std::size_t i = 0; i < 2; ++i) {
        midiInPrepareHeader(handle, Buffer(i, 8), sizeof(MIDIHDR));
        midiInAddBuffer(handle, &headers[i], sizeof(MIDIHDR));
    }
    midiInStart(handle);
    Inject({0xF0, 1, 2});  // a message under way in the first buffer
    // The refused close leaves the handle open, so the reset below can still use it.
    EXPECT_EQ(midiInClose(handle), MIDIERR_STILLPLAYING) << "buffers are still with the device";
    EXPECT_EQ(midiInUnprepareHeader(handle, &headers[0], sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);

    ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
    const auto reports = recorder.Take();
    ASSERT_EQ(reports.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The time is copied from the report itself, so only the kind and the header are really
        // compared.
        EXPECT_EQ(reports[i], (Report{MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(&headers[i]), reports[i].param2}));
        // The first buffer had already taken F0 1 2, yet the unfinished message is given up and
        // reported as empty.
        EXPECT_EQ(headers[i].dwBytesRecorded, 0u);
        EXPECT_EQ(headers[i].dwFlags, MHDR_PREPARED | MHDR_DONE);
    }
}

TEST_F(MidiInterfaceInput, HeaderRules)
{
    Open();
    MIDIHDR* hdr = Buffer(0, 8);
    // The steps build on each other through the header's flags: a fresh header is refused, a
    // prepared one is taken once, and a queued one is refused until it comes back.
    EXPECT_EQ(midiInAddBuffer(handle, hdr, sizeof *hdr), MIDIERR_UNPREPARED);
    EXPECT_EQ(midiInPrepareHeader(handle, hdr, 10), MMSYSERR_INVALPARAM) << "size too small";
    midiInPrepareHeader(handle, hdr, sizeof *hdr);
    EXPECT_EQ(midiInPrepareHeader(handle, hdr, sizeof *hdr), MMSYSERR_NOERROR) << "preparing again is fine";
    midiInAddBuffer(handle, hdr, sizeof *hdr);
    // The buffer stays queued at the end; the reset in TearDown takes it back before the close.
    EXPECT_EQ(midiInAddBuffer(handle, hdr, sizeof *hdr), MIDIERR_STILLPLAYING);
}

TEST_F(MidiInterfaceInput, SecondOpenOfACableIsRefused)
{
    Open();
    HMIDIIN second = 0;
    EXPECT_EQ(midiInOpen(&second, 0, recorder.Function(), recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiInOpen(&second, 2, recorder.Function(), recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
    // Neither refusal, for the device in use or the missing one, may write to the caller's handle.
    EXPECT_EQ(second, 0u);
}

TEST_F(MidiInterfaceInput, RefusedRequestsReturnTheirCodes)
{
    TestMidi().FailNext(TestMidiCall::InOpen, MidiPortError::NoMemory);
    EXPECT_EQ(midiInOpen(&handle, 0, recorder.Function(), recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOMEM);
    // The handle must still be zero, and the failure is used up, so the Open below succeeds on the
    // same device.
    EXPECT_EQ(handle, 0u);
    Open();
    // Two failures are set up, so two starts are refused and the third works: a refused start
    // leaves the handle usable.
    TestMidi().FailNext(TestMidiCall::InStart, MidiPortError::Failed, 2);
    EXPECT_EQ(midiInStart(handle), MMSYSERR_ERROR);
    EXPECT_EQ(midiInStart(handle), MMSYSERR_ERROR);
    EXPECT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
}

// One call to try with a bad handle. The lambdas capture nothing, so they convert to this plain
// function pointer and fill in the other arguments themselves.
struct HandleCase {
    const char* name;
    MMRESULT (*call)(HMIDI);
};

class ZeroHandle : public testing::TestWithParam<HandleCase> {};

TEST_P(ZeroHandle, IsAnInvalidHandle)
{
    EXPECT_EQ(GetParam().call(0), MMSYSERR_INVALHANDLE);
    // A number that no open call gave out must be refused just as zero is.
    EXPECT_EQ(GetParam().call(0xDEAD), MMSYSERR_INVALHANDLE);
}

// The headers are blank and unprepared, so the handle has to be checked before the header;
// otherwise InAddBuffer and OutLongMsg would answer MIDIERR_UNPREPARED.
INSTANTIATE_TEST_SUITE_P(Calls, ZeroHandle,
    testing::Values(HandleCase{"InStart", [](HMIDI h) { return midiInStart(h); }},
        HandleCase{"InReset", [](HMIDI h) { return midiInReset(h); }},
        HandleCase{"InClose", [](HMIDI h) { return midiInClose(h); }},
        HandleCase{"InAddBuffer", [](HMIDI h) { MIDIHDR hdr{}; return midiInAddBuffer(h, &hdr, sizeof hdr); }},
        HandleCase{"InPrepare", [](HMIDI h) { MIDIHDR hdr{}; return midiInPrepareHeader(h, &hdr, sizeof hdr); }},
        HandleCase{"InUnprepare", [](HMIDI h) { MIDIHDR hdr{}; return midiInUnprepareHeader(h, &hdr, sizeof hdr); }},
        HandleCase{"OutShortMsg", [](HMIDI h) { return midiOutShortMsg(h, 0x643C90); }},
        HandleCase{"OutLongMsg", [](HMIDI h) { MIDIHDR hdr{}; return midiOutLongMsg(h, &hdr, sizeof hdr); }},
        HandleCase{"OutPrepare", [](HMIDI h) { MIDIHDR hdr{}; return midiOutPrepareHeader(h, &hdr, sizeof hdr); }},
        HandleCase{"OutUnprepare", [](HMIDI h) { MIDIHDR hdr{}; return midiOutUnprepareHeader(h, &hdr, sizeof hdr); }},
        HandleCase{"OutReset", [](HMIDI h) { return midiOutReset(h); }},
        HandleCase{"OutClose", [](HMIDI h) { return midiOutClose(h); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(MidiErrorTexts, EveryCodeHasAShortTextAndUnknownCodesNone)
{
    const MMRESULT codes[] = {MMSYSERR_NOERROR, MMSYSERR_ERROR, MMSYSERR_BADDEVICEID, MMSYSERR_NOTENABLED,
        MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER, MMSYSERR_NOMEM, MMSYSERR_NOTSUPPORTED,
        MMSYSERR_INVALFLAG, MMSYSERR_INVALPARAM, MIDIERR_UNPREPARED, MIDIERR_STILLPLAYING, MIDIERR_NOMAP,
        MIDIERR_NOTREADY, MIDIERR_NODEVICE, MIDIERR_INVALIDSETUP};
    for (const MMRESULT code : codes) {
        char text[MAXERRORLENGTH] = "untouched";
        ASSERT_EQ(midiInGetErrorText(code, text, sizeof text), MMSYSERR_NOERROR) << code;
        EXPECT_GT(std::strlen(text), 5u);
        EXPECT_EQ(std::string(text).find("error 4"), std::string::npos);
        char outText[MAXERRORLENGTH];
        ASSERT_EQ(midiOutGetErrorText(code, outText, sizeof outText), MMSYSERR_NOERROR);
        // Input and output must give the same words for the same code.
        EXPECT_STREQ(text, outText);
    }
    char text[MAXERRORLENGTH];
    // An unknown code is told by the result, so callers must check it before they use the text.
    EXPECT_NE(midiInGetErrorText(9999, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_NE(midiOutGetErrorText(MMSYSERR_BADERRNUM + 1000, text, sizeof text), MMSYSERR_NOERROR);
    char tiny[8];
    ASSERT_EQ(midiInGetErrorText(MMSYSERR_ALLOCATED, tiny, sizeof tiny), MMSYSERR_NOERROR);
    EXPECT_EQ(std::strlen(tiny), 7u) << "cut to the buffer, still terminated";
}

} // namespace
