#pragma once
// What a MIDI transport provides to the MIDI interface: device lists, and open ports that
// deliver received bytes or take bytes to send.

#include "platform/midi/MidiTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Where an open input delivers, on the backend's delivery thread. Each call carries one or more
// whole messages, or a piece of a system-exclusive message.
class MidiReceiver {
public:
    virtual void Receive(std::span<const std::uint8_t> bytes) noexcept = 0;

protected:
    ~MidiReceiver() = default;
};

// An open input port. Destroying it stops delivery: once the destructor returns, the receiver
// is never called again.
class MidiBackendInput {
public:
    virtual ~MidiBackendInput() = default;
};

// An open output port, used from the program's thread.
class MidiBackendOutput {
public:
    virtual ~MidiBackendOutput() = default;
    // One whole short message.
    virtual MMRESULT SendShort(std::span<const std::uint8_t> message) = 0;
    // The bytes of a long message, which may be a piece of a system-exclusive message.
    virtual MMRESULT SendLong(std::span<const std::uint8_t> bytes) = 0;
    // Forgets a partly sent system-exclusive message.
    virtual void Reset() {}
    virtual std::uint64_t DroppedMessages() const { return 0; }
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual const char* Name() const = 0;
    // The devices as they are now, in the order the program numbers them.
    virtual std::vector<std::string> InputDevices() = 0;
    virtual std::vector<std::string> OutputDevices() = 0;
    virtual MMRESULT OpenInput(const std::string& device, MidiReceiver& receiver,
                               std::unique_ptr<MidiBackendInput>& input) = 0;
    virtual MMRESULT OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) = 0;
    // false once the transport has gone away (a JACK server that stopped).
    virtual bool Available() const { return true; }
};

// The backends; each returns nullptr with a reason when it cannot start here.
std::unique_ptr<MidiBackend> MakeJackMidiBackend(std::string& reason);
std::unique_ptr<MidiBackend> MakeAlsaMidiBackend(std::string& reason);
std::unique_ptr<MidiBackend> MakeVirtualMidiBackend();
