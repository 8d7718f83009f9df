#include "SharedMemoryFaults.h"
#include "ComponentFixture.h"
#include "midi/DeviceSupport.h"
#include "midi/MidiInput.h"

#include <cstring>
#include <functional>

namespace {

class MidiInputTest : public ComponentTest {
protected:
    // Asks the platform for the text, so expectations follow its wording instead of repeating it
    // here.
    static std::string ErrorText(MMRESULT code)
    {
        char text[MAXERRORLENGTH];
        midiInGetErrorText(code, text, sizeof text);
        return text;
    }
    // Port 0 is the device a new component selects, so tests can inject without choosing one
    // first.
    static bool Inject(const Bytes& bytes) { return TestMidi().Inject(0, bytes); }
};

// Returns the text of an EMidiInputError, or an empty string when the action throws nothing, so
// comparing with a non-empty text also proves that it threw. Exceptions of other types pass
// through and fail the test.
template <class F>
std::string MessageOf(F&& action)
{
    try {
        action();
    } catch (const EMidiInputError& e) {
        return e.Message;
    }
    return "";
}

// Construction already selects device 0 and reads its name, yet leaves it closed.
TEST_F(MidiInputTest, NewComponentSelectsDeviceZeroWithTheDefaults)
{
    TMidiInput input(nullptr);
    EXPECT_EQ(input.DeviceID(), 0);
    EXPECT_EQ(input.ProductName(), "Virtual 1");
    EXPECT_EQ(input.Capacity(), 1024);
    EXPECT_EQ(input.SysexBufferSize(), 10000);
    EXPECT_EQ(input.SysexBufferCount(), 16);
    EXPECT_FALSE(input.SysexOnly());
    EXPECT_EQ(input.State(), misClosed);
    EXPECT_EQ(input.MessageCount(), 0);
    EXPECT_EQ(input.Numdevs(), 2);
    EXPECT_NE(input.WindowHandle(), 0u) << "the hidden window exists at run time";
}

// Destroying the owner must destroy the component, whose destructor in turn closes the port.
TEST_F(MidiInputTest, OwnerDestroysWhatItOwns)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    TMidiInput* input = owner->InsertComponent(std::make_unique<TMidiInput>(owner.get()));
    input->Open();
    EXPECT_EQ(TestMidi().OpenPorts(), 1u);
    EXPECT_EQ(input->Owner(), owner.get());
    // The raw pointer dangles from here on, so the last check asks the driver and not the
    // component.
    owner.reset();
    EXPECT_EQ(TestMidi().OpenPorts(), 0u);
}

// The first component is built while devices still exist, because construction throws without one;
// the list is emptied afterwards to reach the name search.
TEST_F(MidiInputTest, NoInputDeviceMakesConstructionAndNameSearchFail)
{
    TMidiInput input(nullptr);
    TestMidi().SetDevices({}, {"Virtual 1"});
    EXPECT_EQ(MessageOf([] { TMidiInput none(nullptr); }), ErrorText(MMSYSERR_BADDEVICEID));
    EXPECT_EQ(MessageOf([&] { input.SetProductName("Virtual 1"); }), ErrorText(MMSYSERR_BADDEVICEID));
}

// With two devices the valid numbers are 0 and 1, so 7 is stored as 2. The setter throws after
// changing DeviceID and Error, which is why both can be read afterwards.
TEST_F(MidiInputTest, NumberPastTheCountReadsAsTheCountAndFails)
{
    TMidiInput input(nullptr);
    EXPECT_EQ(MessageOf([&] { input.SetDeviceID(7); }), ErrorText(MMSYSERR_BADDEVICEID));
    EXPECT_EQ(input.DeviceID(), 2);
    EXPECT_EQ(input.Error(), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(input.ProductName(), "Virtual 1") << "the previous device's name stays";
}

// One device list and search, with the selection expected afterwards. The name field becomes part
// of the test's name, so it may hold just letters, digits and underscores.
struct NameCase {
    const char* name;
    std::vector<std::string> devices;
    std::string wanted;
    std::uint16_t deviceID;
    std::string productName;
};

class MidiInputNames : public MidiInputTest, public testing::WithParamInterface<NameCase> {};

TEST_P(MidiInputNames, SelectsByExactName)
{
    const NameCase& c = GetParam();
    // Set before construction, so the component starts out on this case's list.
    TestMidi().SetDevices(c.devices, {"Virtual 1"});
    TMidiInput input(nullptr);
    // A search without a match is not an exception; it shows in DeviceID, which then equals the
    // device count.
    EXPECT_NO_THROW(input.SetProductName(c.wanted));
    EXPECT_EQ(input.DeviceID(), c.deviceID);
    EXPECT_EQ(input.ProductName(), c.productName);
}

// A failed search ends past the last device but keeps the name it read last: looking for Z in A,
// B, C gives number 3 and name C. Comparison respects case, so "keys" passes over "Keys" and ends
// at 2.
INSTANTIATE_TEST_SUITE_P(Names, MidiInputNames,
    testing::Values(NameCase{"Match", {"A", "B", "C"}, "B", 1, "B"},
        NameCase{"TwoOfOneNameLowerWins", {"A", "Same", "Same"}, "Same", 1, "Same"},
        NameCase{"CaseDiffersNoMatch", {"A", "Keys"}, "keys", 2, "Keys"},
        NameCase{"UnknownNameLeavesLastNameAndCount", {"A", "B", "C"}, "Z", 3, "C"},
        NameCase{"EmptyName", {"A", "B"}, "", 2, "B"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The failed search leaves DeviceID at 2, one past the last device. Open reports that through
// State and Error and does not throw.
TEST_F(MidiInputTest, UnknownNameThenOpenStaysClosedWithTheCode)
{
    TMidiInput input(nullptr);
    input.SetProductName("nobody");
    input.Open();
    EXPECT_EQ(input.State(), misClosed);
    EXPECT_EQ(input.Error(), MMSYSERR_BADDEVICEID);
}

// The texts are compared letter by letter, including the lower-case c in "SysexBuffercount".
TEST_F(MidiInputTest, SettingsRefusedWhileOpenWithTheirExactTexts)
{
    TMidiInput input(nullptr);
    input.Open();
    ASSERT_EQ(input.State(), misOpen);
    EXPECT_EQ(MessageOf([&] { input.SetDeviceID(1); }), "Change to DeviceID while device was open");
    EXPECT_EQ(MessageOf([&] { input.SetProductName("Virtual 2"); }), "Change to ProductName while device was open");
    EXPECT_EQ(MessageOf([&] { input.SetSysexBufferSize(5); }), "Change to SysexBufferSize while device was open");
    EXPECT_EQ(MessageOf([&] { input.SetSysexBufferCount(5); }), "Change to SysexBuffercount while device was open");
    // A refused setter must leave the old value in place, so the refusal has to come before
    // anything is stored.
    EXPECT_EQ(input.DeviceID(), 0);
    EXPECT_EQ(input.SysexBufferSize(), 10000);
    input.SetCapacity(3);
    EXPECT_EQ(input.Capacity(), 3) << "Capacity changes in any state, for the next opening";
    input.Close();
}

// The filter works on arrival: the note queued earlier stays, the second note is discarded, and
// the sysex brings the count from 1 to 2.
TEST_F(MidiInputTest, SysexOnlyTakesEffectAtOnceOnAnOpenDevice)
{
    TMidiInput input(nullptr);
    input.Open();
    input.Start();
    Inject({0x90, 0x3C, 0x64});
    EXPECT_EQ(input.GetEventCount(), 1);
    input.SetSysexOnly(true);
    Inject({0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7});
    EXPECT_EQ(input.GetEventCount(), 2) << "only the sysex was queued";
    input.Close();
}

TEST_F(MidiInputTest, CloseAndStartWhileClosedDoNothing)
{
    TMidiInput input(nullptr);
    // These faults act as tripwires: if Close or Start reached the driver while closed, the call
    // would fail and throw.
    TestMidi().FailNext(TestMidiCall::InReset, MidiPortError::Failed);
    TestMidi().FailNext(TestMidiCall::InStart, MidiPortError::Failed);
    EXPECT_NO_THROW(input.Close());
    EXPECT_NO_THROW(input.Close());
    EXPECT_NO_THROW(input.Start());
    EXPECT_EQ(input.GetMidiEvent(), nullptr);
}

// Follows one note from driver to event, then checks that a notification still waiting at Close is
// dropped.
TEST_F(MidiInputTest, ShortMessageBecomesAnEventAndRaisesOnMidiInputOnce)
{
    TMidiInput input(nullptr);
    int raised = 0;
    TObject* sender = nullptr;
    input.SetOnMidiInput([&](TObject* s) {
        ++raised;
        sender = s;
    });
    input.Open();
    input.Start();
    EXPECT_EQ(input.GetMidiEvent(), nullptr) << "nothing waiting";
    Inject({0x90, 0x3C, 0x64});
    Pump();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(sender, &input);
    const auto event = input.GetMidiEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->MidiMessage, 0x90);
    EXPECT_EQ(event->Data1, 0x3C);
    EXPECT_EQ(event->Data2, 0x64);
    EXPECT_EQ(event->SysexLength, 0);
    EXPECT_EQ(event->Sysex, nullptr);
    // A bound instead of an exact value, since the stamp depends on how fast the test runs.
    EXPECT_LT(event->Time, 1000u);

    // Queued but not yet pumped when Close comes, so both the pending notification and the pending
    // event have to disappear.
    Inject({0x80, 0x3C, 0x40});
    input.Close();
    Pump();
    EXPECT_EQ(raised, 1) << "a notification after Close raises nothing";
    EXPECT_EQ(input.GetMidiEvent(), nullptr);
}

// With a single buffer of 16 bytes, the second message can arrive only if GetMidiEvent has copied
// the first and handed the buffer back.
TEST_F(MidiInputTest, SysexEventIsACopyAndItsBufferGoesStraightBack)
{
    TMidiInput input(nullptr);
    input.SetSysexBufferCount(1);
    input.SetSysexBufferSize(16);
    input.Open();
    input.Start();
    const Bytes sysex{0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
    Inject(sysex);
    const auto event = input.GetMidiEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->MidiMessage, 0xF0);
    // The OR is 0 just when both data bytes are 0, so one check covers them.
    EXPECT_EQ(event->Data1 | event->Data2, 0);
    ASSERT_EQ(event->SysexLength, sysex.size());
    EXPECT_EQ(Bytes(event->Sysex.get(), event->Sysex.get() + event->SysexLength), sysex);

    // The one buffer is with the driver again: a second message lands in it.
    Inject({0xF0, 0x7E, 0xF7});
    const auto second = input.GetMidiEvent();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->SysexLength, 3);
    // Starts at 1 so that a query that failed to write its result would not pass as zero.
    std::uint64_t dropped = 1;
    midiInGetDroppedBytes(input.MIDIHandle(), &dropped);
    EXPECT_EQ(dropped, 0u);
    input.Close();
}

// The reset goes straight to the driver, past the component, which stays open and queues both
// returned buffers. An entry of 0 bytes still counts as a sysex event, with length 0 and no block.
TEST_F(MidiInputTest, BufferReturnedEmptyMakesAnEmptySysexEvent)
{
    TMidiInput input(nullptr);
    input.SetSysexBufferCount(2);
    input.Open();
    midiInReset(input.MIDIHandle());  // hands both buffers back with 0 bytes
    ASSERT_EQ(input.GetEventCount(), 2);
    const auto event = input.GetMidiEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->MidiMessage, 0xF0);
    EXPECT_EQ(event->SysexLength, 0);
    EXPECT_EQ(event->Sysex, nullptr);
    input.Close();
}

// Opening must succeed without receive buffers; a sysex then has nowhere to land and queues
// nothing.
TEST_F(MidiInputTest, NoReceiveBuffersIsFine)
{
    for (const bool noCount : {true, false}) {
        TMidiInput input(nullptr);
        // One setting becomes zero while the other keeps its default, so a zero count and a zero
        // size are tried separately.
        noCount ? input.SetSysexBufferCount(0) : input.SetSysexBufferSize(0);
        input.Open();
        EXPECT_EQ(input.State(), misOpen);
        input.Start();
        Inject({0xF0, 0x01, 0xF7});
        EXPECT_EQ(input.GetEventCount(), 0);
        input.Close();
    }
}

// With room for two, the third message overflows unhandled, the fourth is reported, and the fifth
// is still unreported when Close comes.
TEST_F(MidiInputTest, OverflowRaisesOnOverflowOnlyWhenOpenAndHandled)
{
    TMidiInput input(nullptr);
    // Has to precede Open, because a new capacity applies from the next opening.
    input.SetCapacity(2);
    int overflows = 0;
    input.Open();
    input.Start();
    for (int i = 0; i < 3; ++i)
        Inject({0x90, 0x3C, 0x64});
    Pump();  // no handler: nothing happens
    // The earlier overflow report has already been pumped away, so counting starts with the next
    // message, which finds the queue still full.
    input.SetOnOverflow([&](TObject*) { ++overflows; });
    Inject({0x90, 0x3C, 0x64});
    Pump();
    EXPECT_EQ(overflows, 1);
    EXPECT_EQ(input.GetEventCount(), 2);
    Inject({0x90, 0x3C, 0x64});
    input.Close();
    Pump();
    EXPECT_EQ(overflows, 1) << "nothing while closed";
}

// Names the driver step that fails inside Open: opening the device, preparing a header or adding a
// buffer.
struct OpenFailureCase {
    const char* name;
    TestMidiCall call;
};

class MidiInputOpenFailures : public MidiInputTest, public testing::WithParamInterface<OpenFailureCase> {};

// Memory is compared while the component still exists, so a block left for the destructor to free
// would show up. A later step that fails must also undo the earlier ones, including the opened
// port.
TEST_P(MidiInputOpenFailures, LeaveTheComponentClosedWithTheCodeAndNothingHeld)
{
    TMidiInput input(nullptr);
    TestMidi().FailNext(GetParam().call, MidiPortError::NotReady);
    EXPECT_NO_THROW(input.Open());
    EXPECT_EQ(input.State(), misClosed);
    EXPECT_EQ(input.Error(), MIDIERR_NOTREADY);
    EXPECT_EQ(TestMidi().OpenPorts(), 0u) << "the device is closed again";
    EXPECT_EQ(GlobalMemoryStats(), baseline);
    TestMidi().ClearFailures();
    input.Open();
    EXPECT_EQ(input.State(), misOpen) << "a later Open works";
    input.Close();
}

INSTANTIATE_TEST_SUITE_P(Steps, MidiInputOpenFailures,
    testing::Values(OpenFailureCase{"Open", TestMidiCall::InOpen}, OpenFailureCase{"Prepare", TestMidiCall::InPrepareHeader},
        OpenFailureCase{"AddBuffer", TestMidiCall::InAddBuffer}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The number says how many allocations succeed before one fails, so 0 stops the first and 5 stops
// the sixth. Error stays 0, unlike after a failed driver call. Passing -1 ends the fault before
// the checks and the next round.
TEST_F(MidiInputTest, AllocationFailuresInOpenLeaveItClosedAndErrorUnchanged)
{
    for (const int successes : {0, 1, 2, 3, 5}) {
        TMidiInput input(nullptr);
        FailSharedMemoryAfter(successes);
        input.Open();
        FailSharedMemoryAfter(-1);
        EXPECT_EQ(input.State(), misClosed) << successes;
        EXPECT_EQ(input.Error(), 0) << successes;
        EXPECT_EQ(TestMidi().OpenPorts(), 0u);
        EXPECT_EQ(GlobalMemoryStats(), baseline) << successes;
    }
}

// Pairs a failing driver call with the component method expected to throw because of it.
struct RaisedFailureCase {
    const char* name;
    TestMidiCall call;
    std::function<void(TMidiInput&)> action;
};

class MidiInputRaisedFailures : public MidiInputTest, public testing::WithParamInterface<RaisedFailureCase> {};

TEST_P(MidiInputRaisedFailures, RaiseThePlatformTextAndNeverLeaveTheDeviceBehind)
{
    {
        TMidiInput input(nullptr);
        input.Open();
        input.Start();
        // Leaves an entry holding a receive buffer, which the requeue cases need: GetMidiEvent
        // gives that buffer back to the driver.
        Inject({0xF0, 0x01, 0xF7});
        // Armed after Open and Start, which use some of the same driver calls and would otherwise
        // take the failure themselves.
        TestMidi().FailNext(GetParam().call, MidiPortError::NotReady);
        EXPECT_EQ(MessageOf([&] { GetParam().action(input); }), ErrorText(MIDIERR_NOTREADY));
        EXPECT_EQ(input.Error(), MIDIERR_NOTREADY);
    }
    // Destroying the component closed whatever was left open and freed everything.
}

INSTANTIATE_TEST_SUITE_P(Steps, MidiInputRaisedFailures,
    testing::Values(RaisedFailureCase{"Start", TestMidiCall::InStart, [](TMidiInput& i) { i.Start(); }},
        RaisedFailureCase{"CloseReset", TestMidiCall::InReset, [](TMidiInput& i) { i.Close(); }},
        RaisedFailureCase{"CloseUnprepare", TestMidiCall::InUnprepareHeader, [](TMidiInput& i) { i.Close(); }},
        RaisedFailureCase{"CloseClose", TestMidiCall::InClose, [](TMidiInput& i) { i.Close(); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// After a failed Close the state is closed but the handle is kept, so the next Open can close the
// old device first. Otherwise two ports would be open.
TEST_F(MidiInputTest, FailedCloseLeavesItClosedWithTheHandleAndAReopenRecovers)
{
    TMidiInput input(nullptr);
    input.Open();
    input.Start();
    Inject({0xF0, 0x01, 0xF7});  // an entry naming a receive buffer of this opening
    TestMidi().FailNext(TestMidiCall::InClose, MidiPortError::Failed);
    EXPECT_THROW(input.Close(), EMidiInputError);
    EXPECT_EQ(input.State(), misClosed);
    EXPECT_NE(input.MIDIHandle(), 0u);
    input.Open();
    EXPECT_EQ(input.State(), misOpen);
    EXPECT_EQ(TestMidi().OpenPorts(), 1u) << "the old device was closed before the new one opened";
    // The old entry names a buffer of the previous opening, so it must not survive into this one.
    EXPECT_EQ(input.GetEventCount(), 0) << "nothing of the old opening is left to take out";
    input.Close();
}

// A receive buffer the device will not take back (refused at its prepare or at its add) is
// counted as lost system-exclusive room, and the notes behind it flow: the entry never stays in
// front of them.
class MidiInputRefusedBuffers : public MidiInputTest, public testing::WithParamInterface<TestMidiCall> {};

TEST_P(MidiInputRefusedBuffers, AreCountedAndTheNotesBehindThemFlow)
{
    TMidiInput input(nullptr);
    input.Open();
    input.Start();
    Inject({0xF0, 0x01, 0xF7});
    Inject({0x90, 60, 100});
    TestMidi().FailNext(GetParam(), MidiPortError::NotReady);
    const auto sysex = input.GetMidiEvent();
    ASSERT_NE(sysex, nullptr);
    EXPECT_EQ(sysex->SysexLength, 3);
    EXPECT_EQ(input.RefusedSysexBuffers(), 1u);
    EXPECT_EQ(input.Error(), MIDIERR_NOTREADY);
    ASSERT_EQ(input.GetEventCount(), 1);
    const auto note = input.GetMidiEvent();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->MidiMessage, 0x90);
    EXPECT_EQ(note->Data1, 60);
    input.Close();
}

INSTANTIATE_TEST_SUITE_P(Requeue, MidiInputRefusedBuffers, testing::Values(TestMidiCall::InPrepareHeader, TestMidiCall::InAddBuffer),
                         [](const auto& refusal) { return refusal.param == TestMidiCall::InPrepareHeader ? "Prepare" : "Add"; });

// The helper takes the platform's text function as an argument, so one routine serves input and
// output codes. A code without text gets a fixed sentence.
TEST(MidiErrorStringTest, CodeWithoutTextIsOutOfRange)
{
    EXPECT_EQ(MidiErrorString(midiInGetErrorText, 9999), "Specified error number is out of range");
    EXPECT_EQ(MidiErrorString(midiOutGetErrorText, MIDIERR_NOTREADY), "The MIDI device is busy and cannot take more data just now; try again.");
}

} // namespace
