#pragma once
// A MIDI backend for tests: cables whose input is fed from the test's own thread, a record of
// everything sent, and requests that fail on demand with a chosen reason.

#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiDevice.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

enum class TestMidiCall {
    InOpen, InPrepareHeader, InAddBuffer, InStart, InReset, InUnprepareHeader, InClose,
    OutOpen, OutShortMsg, OutPrepareHeader, OutLongMsg, OutUnprepareHeader, OutReset, OutClose,
    Count
};

class TestMidiBackend final : public MidiBackend {
public:
    static constexpr std::size_t MaxCables = 16;
    using Bytes = std::vector<std::uint8_t>;

    const char* Name() const override { return "test"; }
    std::vector<std::string> InputDevices() override;
    std::vector<std::string> OutputDevices() override;
    MidiPortError OpenInput(const std::string& device, MidiReceiver& receiver,
                            std::unique_ptr<MidiBackendInput>& input) override;
    MidiPortError OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) override;
    bool Available() const override { return available_; }
    bool LateCycles(std::uint64_t& count) const override
    {
        count = lateCycles_;
        return true;
    }
    void SetLateCycles(std::uint64_t count) { lateCycles_ = count; }

    // The cables' names; the program sees them at its next count.
    void SetDevices(std::vector<std::string> inputs, std::vector<std::string> outputs);
    // Delivers bytes into input cable n on the caller's thread, as a delivery thread would;
    // false when no open input listens on it.
    bool Inject(unsigned cable, std::span<const std::uint8_t> bytes);
    // Everything sent to output cable n since the last call, one entry per send.
    std::vector<Bytes> TakeSent(unsigned cable);
    // The next `times` requests of the kind fail with the reason and do nothing else.
    void FailNext(TestMidiCall call, MidiPortError error, unsigned times = 1);
    void ClearFailures();
    // A transport that has gone away, as a JACK server that stopped.
    void SetAvailable(bool available) { available_ = available; }
    // Ports open now, inputs and outputs together.
    unsigned OpenPorts() const;

    // The reason for this request, consuming one injected failure.
    MidiPortError Request(TestMidiCall call);
    void Sent(std::size_t cable, std::span<const std::uint8_t> bytes);
    void Closed(bool input, std::size_t cable);

private:
    struct Failure {
        MidiPortError error = MidiPortError::None;
        unsigned times = 0;
    };
    struct InputCable {
        DeliveryGate gate;
        MidiReceiver* receiver = nullptr;
    };

    mutable std::mutex mutex_;  // names, failures, open flags and the sent record
    std::vector<std::string> inputNames_{"Virtual 1", "Virtual 2"};
    std::vector<std::string> outputNames_{"Virtual 1", "Virtual 2"};
    std::array<Failure, static_cast<std::size_t>(TestMidiCall::Count)> failures_{};
    std::array<InputCable, MaxCables> inputs_;
    std::array<bool, MaxCables> outputOpen_{};
    std::array<std::vector<Bytes>, MaxCables> sent_;
    bool available_ = true;
    std::uint64_t lateCycles_ = 0;
};

// The test backend in use, put in place of the program's choice on first use (with nothing open).
TestMidiBackend& TestMidi();
// A fresh test backend with the default cables; with nothing open.
TestMidiBackend& InstallTestMidi();
