#pragma once
// A MIDI input device: selected by number or name, opened with the callback library's entry,
// its received messages taken out one at a time as events.

#include "midi/Component.h"
#include "midi/DeviceOpening.h"
#include "platform/messages/PostedMessages.h"
#include "platform/sysutils/Exception.h"
#include "transport/SharedRecords.h"
#include "velocity/MidiEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class EMidiInputError : public Exception {
public:
    using Exception::Exception;
};

enum MidiInputState { misOpen, misClosed };

class TMidiInput : public TComponent {
public:
    // Selects device 0; throws EMidiInputError when it cannot be queried (no input device).
    explicit TMidiInput(TComponent* AOwner);
    ~TMidiInput() override;

    // Never throws: a device that cannot be opened leaves the component closed, the code in Error.
    void Open();
    void Start();
    void Close();
    // The oldest waiting message as a new event, or nullptr.
    std::unique_ptr<TMidiEvent> GetMidiEvent();
    // The oldest waiting message into `event`, false when none waits. A short message allocates
    // nothing: the filter's path reads every note this way.
    bool ReadMidiEvent(TMidiEvent& event);
    std::uint16_t GetEventCount() const;

    void SetDeviceID(std::uint16_t DeviceID);
    void SetProductName(const std::string& NewProductName);
    void SetSysexBufferSize(std::uint16_t BufferSize);
    void SetSysexBufferCount(std::uint16_t BufferCount);
    void SetSysexOnly(bool bSysexOnly);
    void SetCapacity(std::uint16_t capacity) { FCapacity = capacity; }
    void SetOnMidiInput(TNotifyEvent handler) { FOnMIDIInput = std::move(handler); }
    void SetOnOverflow(TNotifyEvent handler) { FOnOverflow = std::move(handler); }

    const std::string& ProductName() const { return FProductName; }
    std::uint16_t DeviceID() const { return FDeviceID; }
    std::uint16_t Capacity() const { return FCapacity; }
    std::uint16_t Error() const { return FError; }
    std::uint16_t SysexBufferSize() const { return FSysexBufferSize; }
    std::uint16_t SysexBufferCount() const { return FSysexBufferCount; }
    bool SysexOnly() const { return FSysexOnly; }
    const TNotifyEvent& OnMidiInput() const { return FOnMIDIInput; }
    const TNotifyEvent& OnOverflow() const { return FOnOverflow; }
    HMIDIIN MIDIHandle() const { return device_ ? device_->Handle() : 0; }
    std::uint32_t DriverVersion() const { return FDriverVersion; }
    std::uint16_t MID() const { return FMID; }
    std::uint16_t PID() const { return FPID; }
    std::uint16_t Numdevs() const { return FNumdevs; }
    std::uint16_t MessageCount() const { return GetEventCount(); }
    MidiInputState State() const { return FState; }
    HWND WindowHandle() const { return Handle; }
    // System-exclusive bytes the open device dropped for want of a free receive buffer.
    std::uint64_t DroppedSysexBytes() const;
    // Messages the transport could not keep while the program was behind.
    std::uint64_t LostMessages() const;
    // Undefined status bytes the device dropped.
    std::uint64_t UndefinedBytes() const;
    // Times the transport's own queue overflowed and lost what it held.
    std::uint64_t Overruns() const;
    // Receive buffers the device would not take back after their bytes were read: each is one
    // buffer fewer for the system-exclusive data that follows.
    std::uint64_t RefusedSysexBuffers() const { return FRefusedBuffers.load(std::memory_order_relaxed); }

private:
    std::string MidiInErrorString(MMRESULT WError) const;
    [[noreturn]] void RaiseError(MMRESULT code) const;
    void MidiInput(TMessage& Message);

    HWND Handle = 0;
    std::uint16_t FDeviceID = 0;
    // The device with its buffers and records, from Open until it has closed.
    std::unique_ptr<TMidiInputOpening> device_;
    MidiInputState FState = misClosed;
    std::uint16_t FError = 0;
    bool FSysexOnly = false;
    std::uint32_t FDriverVersion = 0;
    std::string FProductName;
    std::uint16_t FMID = 0;
    std::uint16_t FPID = 0;
    std::uint16_t FCapacity = 0;
    std::uint16_t FNumdevs = 0;
    TNotifyEvent FOnMIDIInput;
    TNotifyEvent FOnOverflow;
    std::uint16_t FSysexBufferSize = 0;
    std::uint16_t FSysexBufferCount = 0;
    std::atomic<std::uint64_t> FRefusedBuffers{0};  // written on the MIDI thread, read by the window's status
};
