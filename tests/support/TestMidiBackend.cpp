/*
 * Simulates MIDI ports on numbered cables, so that tests can feed input, read back what was sent
 * and make chosen requests fail. Opening resolves a device name to a cable index, and the port
 * object then works by that index alone. Port requests pass through Request, which uses up an
 * injected failure if one is pending. Input bytes travel from Inject through the cable's gate to
 * the receiver, while output bytes go through Send into the cable's sent record.
 */
#include "TestMidiBackend.h"

#include "platform/midi/MidiApi.h"

#include <stdexcept>
#include <utility>

namespace {

TestMidiBackend* installed = nullptr;

// Gives the first match, so a duplicate name never leads to its second cable, and MaxCables (16)
// when there is none. With the default names, "Virtual 2" gives 1; names past the sixteenth are
// not found.
std::size_t IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    for (std::size_t i = 0; i < names.size() && i < TestMidiBackend::MaxCables; ++i)
        if (names[i] == name)
            return i;
    return TestMidiBackend::MaxCables;
}

class TestInput final : public MidiBackendInput {
public:
    TestInput(TestMidiBackend& backend, std::size_t cable) : backend_(backend), cable_(cable) {}
    // The cable is freed here and not in Close(), so it stays in use until the object is
    // destroyed, whatever Close() returned.
    ~TestInput() override { backend_.Closed(true, cable_); }
    MidiPortError Prepare(MIDIHDR&) override { return backend_.Request(TestMidiCall::InPrepareHeader); }
    MidiPortError Unprepare(MIDIHDR&) override { return backend_.Request(TestMidiCall::InUnprepareHeader); }
    MidiPortError AddBuffer(MIDIHDR&) override { return backend_.Request(TestMidiCall::InAddBuffer); }
    MidiPortError Start() override { return backend_.Request(TestMidiCall::InStart); }
    MidiPortError Stop() override { return backend_.Request(TestMidiCall::InReset); }
    MidiPortError Close() override { return backend_.Request(TestMidiCall::InClose); }

private:
    TestMidiBackend& backend_;
    std::size_t cable_;
};

class TestOutput final : public MidiBackendOutput {
public:
    TestOutput(TestMidiBackend& backend, std::size_t cable) : backend_(backend), cable_(cable) {}
    ~TestOutput() override { backend_.Closed(false, cable_); }
    MidiPortError SendShort(std::span<const std::uint8_t> message) override
    {
        return Send(TestMidiCall::OutShortMsg, message);
    }
    MidiPortError SendLong(std::span<const std::uint8_t> bytes) override { return Send(TestMidiCall::OutLongMsg, bytes); }
    MidiPortError Prepare(MIDIHDR&) override { return backend_.Request(TestMidiCall::OutPrepareHeader); }
    MidiPortError Unprepare(MIDIHDR&) override { return backend_.Request(TestMidiCall::OutUnprepareHeader); }
    MidiPortError Reset() override { return backend_.Request(TestMidiCall::OutReset); }
    MidiPortError Close() override { return backend_.Request(TestMidiCall::OutClose); }

private:
    MidiPortError Send(TestMidiCall call, std::span<const std::uint8_t> bytes)
    {
        // A refused send leaves nothing in the sent record.
        if (const MidiPortError error = backend_.Request(call); error != MidiPortError::None)
            return error;
        backend_.Sent(cable_, bytes);
        return MidiPortError::None;
    }

    TestMidiBackend& backend_;
    std::size_t cable_;
};

} // namespace

std::vector<std::string> TestMidiBackend::InputDevices()
{
    std::lock_guard lock(mutex_);
    return inputNames_;
}

std::vector<std::string> TestMidiBackend::OutputDevices()
{
    std::lock_guard lock(mutex_);
    return outputNames_;
}

MidiPortError TestMidiBackend::OpenInput(const std::string& device, MidiReceiver& receiver,
                                         std::unique_ptr<MidiBackendInput>& input)
{
    // Asked before the lock below is taken, because Request locks the same non-recursive mutex. An
    // injected failure is therefore used up even when the device name is unknown.
    if (const MidiPortError error = Request(TestMidiCall::InOpen); error != MidiPortError::None)
        return error;
    std::lock_guard lock(mutex_);
    const std::size_t cable = IndexOf(inputNames_, device);
    if (cable == MaxCables)
        return MidiPortError::NoDevice;
    if (inputs_[cable].gate.IsOpen())
        return MidiPortError::InUse;
    // The receiver is set before the gate opens, since Inject uses it as soon as it has a pass.
    inputs_[cable].receiver = &receiver;
    inputs_[cable].gate.Open();
    input = std::make_unique<TestInput>(*this, cable);
    return MidiPortError::None;
}

MidiPortError TestMidiBackend::OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output)
{
    if (const MidiPortError error = Request(TestMidiCall::OutOpen); error != MidiPortError::None)
        return error;
    std::lock_guard lock(mutex_);
    const std::size_t cable = IndexOf(outputNames_, device);
    if (cable == MaxCables)
        return MidiPortError::NoDevice;
    if (outputOpen_[cable])
        return MidiPortError::InUse;
    outputOpen_[cable] = true;
    output = std::make_unique<TestOutput>(*this, cable);
    return MidiPortError::None;
}

// Ports already open keep their cable index, so a new name at that position reports InUse until
// the old port object is gone.
void TestMidiBackend::SetDevices(std::vector<std::string> inputs, std::vector<std::string> outputs)
{
    std::lock_guard lock(mutex_);
    inputNames_ = std::move(inputs);
    outputNames_ = std::move(outputs);
}

bool TestMidiBackend::Inject(unsigned cable, std::span<const std::uint8_t> bytes)
{
    if (cable >= MaxCables)
        return false;
    // The pass is held until Receive returns. mutex_ is not taken here, so the receiver may call
    // back into methods that lock it, such as a send.
    const DeliveryPass pass(inputs_[cable].gate);
    if (!pass)
        return false;
    inputs_[cable].receiver->Receive(bytes);
    return true;
}

std::vector<TestMidiBackend::Bytes> TestMidiBackend::TakeSent(unsigned cable)
{
    std::lock_guard lock(mutex_);
    return cable < MaxCables ? std::exchange(sent_[cable], {}) : std::vector<Bytes>{};
}

// Replaces whatever was still pending for the same call instead of adding to it; times of 0
// cancels it.
void TestMidiBackend::FailNext(TestMidiCall call, MidiPortError error, unsigned times)
{
    std::lock_guard lock(mutex_);
    failures_[static_cast<std::size_t>(call)] = Failure{error, times};
}

void TestMidiBackend::ClearFailures()
{
    std::lock_guard lock(mutex_);
    failures_.fill(Failure{});
}

unsigned TestMidiBackend::OpenPorts() const
{
    std::lock_guard lock(mutex_);
    unsigned open = 0;
    for (std::size_t i = 0; i < MaxCables; ++i)
        open += static_cast<unsigned>(inputs_[i].gate.IsOpen()) + static_cast<unsigned>(outputOpen_[i]);
    return open;
}

MidiPortError TestMidiBackend::Request(TestMidiCall call)
{
    std::lock_guard lock(mutex_);
    Failure& failure = failures_[static_cast<std::size_t>(call)];
    if (failure.times == 0)
        return MidiPortError::None;
    // After FailNext(call, error, 2), two requests return the error while times goes from 2 to 0,
    // and the third returns None.
    --failure.times;
    return failure.error;
}

void TestMidiBackend::Sent(std::size_t cable, std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    sent_[cable].emplace_back(bytes.begin(), bytes.end());
}

void TestMidiBackend::Closed(bool input, std::size_t cable)
{
    if (input) {
        // The reverse of the order in OpenInput: the gate closes first, then the receiver is
        // cleared.
        inputs_[cable].gate.Close();
        inputs_[cable].receiver = nullptr;
    } else {
        std::lock_guard lock(mutex_);
        outputOpen_[cable] = false;
    }
}

TestMidiBackend& InstallTestMidi()
{
    auto backend = std::make_unique<TestMidiBackend>();
    // Taken before the move, which leaves backend empty. The pointer does not own the backend, and
    // installed changes only once UseMidiBackend has accepted it.
    TestMidiBackend* raw = backend.get();
    if (!UseMidiBackend(std::move(backend)))
        throw std::logic_error("the test backend can only be put in place while no MIDI device is open");
    installed = raw;
    return *raw;
}

// The name is checked as well as the pointer, because installed stays set when another backend
// takes over; a new test backend is then put in place.
TestMidiBackend& TestMidi() { return installed && MidiBackendName() == std::string("test") ? *installed : InstallTestMidi(); }
