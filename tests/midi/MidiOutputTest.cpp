/*
 * Drives TMidiOutput against a simulated driver and reads back what left with TakeSent. Short
 * messages need no later step, while a long one stays pending in a header until Pump handles the
 * driver's done report, which frees the header and fires the Onmidioutput handler.
 * TMidiOutputProbe exposes the number of pending headers, so tests can check that they are freed
 * on success, on failure and after Close. Faults are armed just before the call under test, and
 * exception texts are compared with the platform's own.
 */
#include "SharedMemoryFaults.h"
#include "ComponentFixture.h"
#include "MidiOutputProbe.h"
#include "midi/MidiOutput.h"

#include <functional>

namespace {

class MidiOutputTest : public ComponentTest {
protected:
    // Uses the output side's text function, matching the calls whose errors are checked here.
    static std::string ErrorText(MMRESULT code)
    {
        char text[MAXERRORLENGTH];
        midiOutGetErrorText(code, text, sizeof text);
        return text;
    }
};

// An empty result means that nothing was thrown, which the number table relies on for its
// successful cases.
template <class F>
std::string MessageOf(F&& action)
{
    try {
        action();
    } catch (const EmidioutputError& e) {
        return e.Message;
    }
    return "";
}

// The mask 0xFFFF has one bit set for each of the 16 MIDI channels.
TEST_F(MidiOutputTest, NewComponentSelectsDeviceZero)
{
    TMidiOutput output(nullptr);
    EXPECT_EQ(output.DeviceID(), 0);
    EXPECT_EQ(output.ProductName(), "Virtual 1");
    EXPECT_EQ(output.Technology(), MOD_MIDIPORT);
    EXPECT_EQ(output.ChannelMask(), 0xFFFF);
    EXPECT_EQ(output.State(), mosClosed);
    EXPECT_EQ(output.Numdevs(), 2) << "the mapper is not counted";
}

// An input device remains in the list, so the failure comes from the empty output list alone. The
// mapper does not step in as a default.
TEST_F(MidiOutputTest, NoOutputDeviceMakesConstructionFail)
{
    TestMidi().SetDevices({"Virtual 1"}, {});
    EXPECT_EQ(MessageOf([] { TMidiOutput none(nullptr); }), ErrorText(MMSYSERR_BADDEVICEID));
}

// Numbers are signed because -1 selects the mapper. An error of 0 stands for a selection that does
// not throw.
struct NumberCase {
    const char* name;
    std::int16_t requested;
    std::int16_t stored;
    MMRESULT error;
    std::string productName;
};

class MidiOutputNumbers : public MidiOutputTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(MidiOutputNumbers, SelectByNumber)
{
    const NumberCase& c = GetParam();
    TMidiOutput output(nullptr);
    // Success is expected as an empty string, since that is what MessageOf returns without an
    // exception.
    EXPECT_EQ(MessageOf([&] { output.SetDeviceID(c.requested); }), c.error ? ErrorText(c.error) : "");
    EXPECT_EQ(output.DeviceID(), c.stored);
    EXPECT_EQ(output.ProductName(), c.productName);
}

// Two devices make 0 and 1 valid. A request of 9 is cut to 2, while -2 is stored unchanged; both
// fail and keep the name "Virtual 1" read at construction.
INSTANTIATE_TEST_SUITE_P(Numbers, MidiOutputNumbers,
    testing::Values(NumberCase{"Second", 1, 1, 0, "Virtual 2"}, NumberCase{"Mapper", -1, -1, 0, "MIDI Mapper"},
        NumberCase{"OtherNegativeStoredAndFails", -2, -2, MMSYSERR_BADDEVICEID, "Virtual 1"},
        NumberCase{"AtTheCountFails", 2, 2, MMSYSERR_BADDEVICEID, "Virtual 1"},
        NumberCase{"PastTheCountBecomesTheCount", 9, 2, MMSYSERR_BADDEVICEID, "Virtual 1"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// One output device list and search, with the number and name expected afterwards.
struct OutputNameCase {
    const char* name;
    std::vector<std::string> devices;
    std::string wanted;
    std::int16_t deviceID;
    std::string productName;
};

class MidiOutputNames : public MidiOutputTest, public testing::WithParamInterface<OutputNameCase> {};

TEST_P(MidiOutputNames, SelectByName)
{
    const OutputNameCase& c = GetParam();
    TestMidi().SetDevices({"Virtual 1"}, c.devices);
    TMidiOutput output(nullptr);
    EXPECT_NO_THROW(output.SetProductName(c.wanted));
    EXPECT_EQ(output.DeviceID(), c.deviceID);
    EXPECT_EQ(output.ProductName(), c.productName);
}

// The mapper is compared before the devices, so its name gives -1 even though device 1 bears it
// too. Without a match the number ends at the count and the name is the last one read: Z in A, B
// gives 2 and B.
INSTANTIATE_TEST_SUITE_P(Names, MidiOutputNames,
    testing::Values(OutputNameCase{"Match", {"A", "B"}, "B", 1, "B"},
        OutputNameCase{"MapperWinsOverADeviceOfItsName", {"A", "MIDI Mapper"}, "MIDI Mapper", -1, "MIDI Mapper"},
        OutputNameCase{"TwoOfOneName", {"Same", "Same"}, "Same", 0, "Same"},
        OutputNameCase{"CaseDiffers", {"Synth"}, "synth", 1, "Synth"},
        OutputNameCase{"Unknown", {"A", "B"}, "Z", 2, "B"},
        OutputNameCase{"Empty", {"A", "B"}, "", 2, "B"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Built while a device exists, because construction fails without one. The search then reads just
// the mapper's name and ends at the count, which is 0, so Open finds no such device.
TEST_F(MidiOutputTest, WithNoDeviceOnlyTheMapperIsSearched)
{
    TMidiOutput output(nullptr);
    TestMidi().SetDevices({"Virtual 1"}, {});
    output.SetProductName("nothing");
    EXPECT_EQ(output.ProductName(), "MIDI Mapper");
    EXPECT_EQ(output.DeviceID(), 0);
    output.Open();
    EXPECT_EQ(output.State(), mosClosed);
    EXPECT_NE(output.Error(), 0);
}

// The two send methods refuse differently: PutMidiEvent with a text of its own, PutShort with the
// platform's text for an invalid handle.
TEST_F(MidiOutputTest, ClosedComponentRefusesToSend)
{
    TMidiOutput output(nullptr);
    TMidiEvent event;
    event.MidiMessage = 0x90;
    EXPECT_EQ(MessageOf([&] { output.PutMidiEvent(event); }), "MIDI Output device not open");
    EXPECT_EQ(MessageOf([&] { output.PutShort(0x90, 0x3C, 0x64); }), ErrorText(MMSYSERR_INVALHANDLE));
    // A tripwire: if Close reached the driver's reset, it would fail and throw.
    TestMidi().FailNext(TestMidiCall::OutReset, MidiPortError::Failed);
    EXPECT_NO_THROW(output.Close()) << "no platform call while closed";
    EXPECT_TRUE(TestMidi().TakeSent(0).empty());
}

// Covers the path of both kinds of message, including the time between sending a long one and its
// done report.
TEST_F(MidiOutputTest, ShortAndLongMessagesLeaveAsSent)
{
    TMidiOutput output(nullptr);
    int finished = 0;
    output.SetOnmidioutput([&](TObject* sender) {
        EXPECT_EQ(sender, &output);
        ++finished;
    });
    output.Open();
    ASSERT_EQ(output.State(), mosOpen);
    output.PutShort(0x90, 0x3C, 0x64);
    // A program change has one data byte, so the third argument is dropped and two bytes leave.
    output.PutShort(0xC0, 0x05, 0x05);

    auto event = std::make_unique<TMidiEvent>();
    event->MidiMessage = 0xF0;
    event->SysexLength = 200;
    event->Sysex = std::make_unique<std::uint8_t[]>(200);
    // The block starts with 0, not 0xF0, and must leave exactly like that: its bytes are sent as
    // they are, with no status byte put in front.
    for (int i = 0; i < 200; ++i)
        event->Sysex[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i & 0x7F);
    output.PutMidiEvent(*event);
    // Copied before the event is destroyed, because the comparison comes later.
    const Bytes expectedSysex(event->Sysex.get(), event->Sysex.get() + 200);
    event.reset();  // the event may go at once

    TMidiEvent emptySysex;
    emptySysex.MidiMessage = 0xF0;
    output.PutMidiEvent(emptySysex);  // no block: goes out as a short message

    // The empty sysex adds no entry to the driver's record, so three messages are expected from
    // four sends.
    EXPECT_EQ(TestMidi().TakeSent(0), (std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0xC0, 0x05}, expectedSysex}));
    // The driver has the bytes, but its report is still waiting for Pump, so the header must stay
    // alive.
    EXPECT_EQ(TMidiOutputProbe::PendingLongMessages(output), 1u);
    EXPECT_EQ(finished, 0);
    Pump();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(TMidiOutputProbe::PendingLongMessages(output), 0u);
    output.Close();
}

// A done report handled after Close must still free its header and call the handler; ignoring it
// would leave the header pending.
TEST_F(MidiOutputTest, DoneHandledAfterCloseStillFreesAndFires)
{
    TMidiOutput output(nullptr);
    int finished = 0;
    output.SetOnmidioutput([&](TObject*) { ++finished; });
    output.Open();
    const std::uint8_t sysex[] = {0xF0, 0x01, 0xF7};
    output.PutLong(sysex, sizeof sysex);
    output.Close();
    Pump();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(TMidiOutputProbe::PendingLongMessages(output), 0u);
}

// Nothing is pumped, so neither header is released by a done report and the destructor has to free
// both.
TEST_F(MidiOutputTest, HeadersNotYetReportedDoneAreFreedWithTheComponent)
{
    {
        TMidiOutput output(nullptr);
        output.Open();
        const std::uint8_t sysex[] = {0xF0, 0x01, 0xF7};
        output.PutLong(sysex, sizeof sysex);
        output.PutLong(sysex, sizeof sysex);
    }
    // TearDown checks that no block is left.
}

// Pairs a failing driver call with the send that runs into it.
struct SendFailureCase {
    const char* name;
    TestMidiCall call;
    std::function<void(TMidiOutput&)> action;
};

class MidiOutputSendFailures : public MidiOutputTest, public testing::WithParamInterface<SendFailureCase> {};

// A long message can fail while its header is prepared or when it is sent; either way no done
// report will come, so the failing call must free the header itself.
TEST_P(MidiOutputSendFailures, RaiseThePlatformTextAndFreeTheHeader)
{
    TMidiOutput output(nullptr);
    output.Open();
    TestMidi().FailNext(GetParam().call, MidiPortError::NotReady);
    EXPECT_EQ(MessageOf([&] { GetParam().action(output); }), ErrorText(MIDIERR_NOTREADY));
    EXPECT_EQ(output.Error(), MIDIERR_NOTREADY);
    EXPECT_EQ(TMidiOutputProbe::PendingLongMessages(output), 0u);
    output.Close();
}

// Declared at namespace scope so that the table's lambdas can use it without a capture.
const std::uint8_t someSysex[] = {0xF0, 0x01, 0xF7};
INSTANTIATE_TEST_SUITE_P(Steps, MidiOutputSendFailures,
    testing::Values(SendFailureCase{"Short", TestMidiCall::OutShortMsg, [](TMidiOutput& o) { o.PutShort(0x90, 1, 2); }},
        SendFailureCase{"Prepare", TestMidiCall::OutPrepareHeader, [](TMidiOutput& o) { o.PutLong(someSysex, 3); }},
        SendFailureCase{"Long", TestMidiCall::OutLongMsg, [](TMidiOutput& o) { o.PutLong(someSysex, 3); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A null pointer with length 0 is refused by an exception, and TearDown's block check covers
// whatever was allocated before the refusal.
TEST_F(MidiOutputTest, EmptyLongMessageIsRefusedWithoutLeak)
{
    TMidiOutput output(nullptr);
    output.Open();
    EXPECT_THROW(output.PutLong(nullptr, 0), EmidioutputError);
    output.Close();
}

// The very first allocation fails, and the caller sees it like a driver error, with the platform's
// out-of-memory text.
TEST_F(MidiOutputTest, AllocationFailureInPutLongIsAFailedSend)
{
    TMidiOutput output(nullptr);
    output.Open();
    FailSharedMemoryAfter(0);
    EXPECT_EQ(MessageOf([&] { output.PutLong(someSysex, 3); }), ErrorText(MMSYSERR_NOMEM));
    // Ends the fault before Close, so closing runs under normal conditions.
    FailSharedMemoryAfter(-1);
    output.Close();
}

TEST_F(MidiOutputTest, SettingsRefusedWhileOpen)
{
    TMidiOutput output(nullptr);
    output.Open();
    EXPECT_EQ(MessageOf([&] { output.SetDeviceID(1); }), "Change to DeviceID while device was open");
    EXPECT_EQ(MessageOf([&] { output.SetProductName("Virtual 2"); }), "Change to ProductName while device was open");
    // Shows that the refused change was not stored: DeviceID would otherwise read 1.
    EXPECT_EQ(output.DeviceID(), 0);
    output.Close();
}

// Open does not throw in either case. A port in use shows as MMSYSERR_ALLOCATED in Error, and a
// failed allocation leaves the component closed as well.
TEST_F(MidiOutputTest, OpenFailuresLeaveItClosedWithTheCode)
{
    TMidiOutput output(nullptr);
    TestMidi().FailNext(TestMidiCall::OutOpen, MidiPortError::InUse);
    output.Open();
    EXPECT_EQ(output.State(), mosClosed);
    EXPECT_EQ(output.Error(), MMSYSERR_ALLOCATED);
    EXPECT_EQ(GlobalMemoryStats(), baseline);
    FailSharedMemoryAfter(0);
    output.Open();
    FailSharedMemoryAfter(-1);
    EXPECT_EQ(output.State(), mosClosed);
}

// Differs from the input component, which counts as closed after a failed Close. Here the state
// stays open after a failed reset or close, so sending goes on and Close can be tried again.
TEST_F(MidiOutputTest, FailedCloseKeepsItOpenWithItsHandle)
{
    for (const TestMidiCall call : {TestMidiCall::OutReset, TestMidiCall::OutClose}) {
        TMidiOutput output(nullptr);
        output.Open();
        TestMidi().FailNext(call, MidiPortError::Failed);
        EXPECT_EQ(MessageOf([&] { output.Close(); }), ErrorText(MMSYSERR_ERROR));
        EXPECT_EQ(output.State(), mosOpen);
        EXPECT_NE(output.MIDIHandle(), 0u);
        // Would throw if the handle no longer worked; the destructor then closes the device, as
        // the armed failure is used up.
        output.PutShort(0x90, 1, 2);  // still usable
    }
}

// The failure comes up inside Pump, with no sending call to report it to, so the header is still
// dropped and the handler still fires.
TEST_F(MidiOutputTest, FailedUnprepareOnDoneIsIgnored)
{
    TMidiOutput output(nullptr);
    int finished = 0;
    output.SetOnmidioutput([&](TObject*) { ++finished; });
    output.Open();
    output.PutLong(someSysex, 3);
    TestMidi().FailNext(TestMidiCall::OutUnprepareHeader, MidiPortError::Failed);
    Pump();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(TMidiOutputProbe::PendingLongMessages(output), 0u);
    output.Close();
}

} // namespace
