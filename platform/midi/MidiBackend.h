#pragma once
// What a MIDI transport provides to the MIDI interface: device lists, and open ports that
// deliver received bytes or take bytes to send. Every request on an open port passes through the
// port, as a driver's request would, so that a transport can refuse it with its own reason.

#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

inline namespace keyshaper_platform {

// Why a transport refused a request; the MIDI interface turns it into the old result codes.
enum class MidiPortError : std::uint8_t {
    None,
    Failed,     // the transport failed and did not say why
    NoDriver,   // the server or sequencer has gone away
    NoMemory,
    InUse,      // the port is taken, by this program or another
    NoDevice,   // the device is gone or cannot be connected
    NotReady,   // the transport cannot take more just now
    BadData,    // bytes that are no MIDI message
};

// Where an open input delivers, on the backend's delivery thread. Each call carries one or more
// whole messages, or a piece of a system-exclusive message.
class MidiReceiver {
public:
    // Takes every byte: system-exclusive bytes with no receive buffer to go into are dropped
    // (with the rest of their message, so that no message is ever spliced) and counted.
    virtual void Receive(std::span<const std::uint8_t> bytes) noexcept = 0;
    // Takes what can be taken now and returns how many bytes: it stops at a system-exclusive byte
    // while every receive buffer is with the program, which will give them back. The transport
    // keeps the rest, lets the program catch up, and offers it again.
    virtual std::size_t Offer(std::span<const std::uint8_t> bytes) noexcept = 0;
    // The same, for bytes the transport has stamped itself (milliseconds since the input
    // started, from where the bytes are in its own time line).
    virtual std::size_t OfferAt(std::span<const std::uint8_t> bytes, std::uint32_t stamp) noexcept = 0;
    // Bytes the transport could not keep for a later offer (whole messages, or the rest of one):
    // counted as the messages they were, apart from the system-exclusive bytes with no buffer.
    virtual void Lose(std::span<const std::uint8_t> bytes) noexcept = 0;
    // The transport's own queue overflowed and threw away what it held, how much it does not
    // say: counted as one overrun, a loss of at least one message.
    virtual void Overran() noexcept = 0;
    // The message loop that handles what is delivered (the loop of the thread that opened the
    // input): a transport that waits for the program waits for this loop.
    virtual TMessageLoop AnsweringLoop() const noexcept = 0;

protected:
    ~MidiReceiver() = default;
};

// An open input port, used from the thread that opened it (the MIDI thread). Destroying it stops delivery: once the
// destructor returns, the receiver is never called again.
class MidiBackendInput {
public:
    virtual ~MidiBackendInput() = default;
    virtual MidiPortError Prepare(MIDIHDR&) { return MidiPortError::None; }
    virtual MidiPortError Unprepare(MIDIHDR&) { return MidiPortError::None; }
    virtual MidiPortError AddBuffer(MIDIHDR&) { return MidiPortError::None; }
    virtual MidiPortError Start() { return MidiPortError::None; }
    virtual MidiPortError Stop() { return MidiPortError::None; }
    // Asked before the port is destroyed; a refusal keeps the device open.
    virtual MidiPortError Close() { return MidiPortError::None; }
};

// An open output port, used from the thread that opened it (the MIDI thread).
class MidiBackendOutput {
public:
    virtual ~MidiBackendOutput() = default;
    // One whole short message.
    virtual MidiPortError SendShort(std::span<const std::uint8_t> message) = 0;
    // The bytes of a long message, which may be a piece of a system-exclusive message.
    virtual MidiPortError SendLong(std::span<const std::uint8_t> bytes) = 0;
    // The same for an answer to an input: the stamp is that input's, so that a transport with a
    // time line of its own sends the answer where the input was. Others send it at once.
    virtual MidiPortError SendShortAt(std::span<const std::uint8_t> message, std::uint32_t /*stamp*/)
    {
        return SendShort(message);
    }
    virtual MidiPortError SendLongAt(std::span<const std::uint8_t> bytes, std::uint32_t /*stamp*/)
    {
        return SendLong(bytes);
    }
    virtual MidiPortError Prepare(MIDIHDR&) { return MidiPortError::None; }
    virtual MidiPortError Unprepare(MIDIHDR&) { return MidiPortError::None; }
    // Forgets a partly sent system-exclusive message.
    virtual MidiPortError Reset() { return MidiPortError::None; }
    virtual MidiPortError Close() { return MidiPortError::None; }
    // System-exclusive messages the transport could not send whole.
    virtual std::uint64_t DroppedMessages() const { return 0; }
    // System-exclusive messages cut off by a status byte before their end, and so not sent.
    virtual std::uint64_t CutOffMessages() const { return 0; }
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual const char* Name() const = 0;
    // The devices as they are now, in the order the program numbers them.
    virtual std::vector<std::string> InputDevices() = 0;
    virtual std::vector<std::string> OutputDevices() = 0;
    virtual MidiPortError OpenInput(const std::string& device, MidiReceiver& receiver,
                                    std::unique_ptr<MidiBackendInput>& input) = 0;
    virtual MidiPortError OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) = 0;
    // What a device is called for people, and which device it is whatever its port is named now
    // (a keyboard's hardware, as the transport knows it); empty where the transport knows neither.
    virtual TMidiDeviceNaming Naming(const std::string& /*device*/) { return {}; }
    // false once the transport has gone away (a JACK server that stopped).
    virtual bool Available() const { return true; }
    // What stopped working while the transport stayed (a thread of its own that had to end), for
    // the user; empty while all is well.
    virtual std::string Trouble() const { return {}; }
    // The cycles the transport's server reported late, where it keeps such a count; a late cycle
    // may lose or repeat what the clients wrote in it.
    virtual bool LateCycles(std::uint64_t& count) const
    {
        count = 0;
        return false;
    }
};

// The backends; each returns nullptr with a reason when it cannot start here.
std::unique_ptr<MidiBackend> MakeJackMidiBackend(std::string& reason);
std::unique_ptr<MidiBackend> MakeAlsaMidiBackend(std::string& reason);
std::unique_ptr<MidiBackend> MakeVirtualMidiBackend();
// What a backend calls, on any thread, when its device lists may have changed.
void NotifyMidiDevicesChanged() noexcept;

// Stands in for a backend asked for by name that cannot start now.
std::unique_ptr<MidiBackend> MakeAbsentMidiBackend(const std::string& name);

} // namespace keyshaper_platform
