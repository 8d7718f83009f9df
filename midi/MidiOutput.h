#pragma once
// A MIDI output device: selected by number (−1 is the MIDI mapper) or name; sends short
// messages directly and system-exclusive messages as long messages in buffers of their own.

#include "midi/Component.h"
#include "midi/DeviceOpening.h"
#include "platform/messages/PostedMessages.h"
#include "platform/sysutils/Exception.h"
#include "transport/SharedRecords.h"
#include "velocity/MidiEvent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class EmidioutputError : public Exception {
public:
    using Exception::Exception;
};

enum midioutputState { mosOpen, mosClosed };

class TMidiOutput : public TComponent {
public:
    // Selects device 0; throws EmidioutputError when it cannot be queried (no output device).
    explicit TMidiOutput(TComponent* AOwner);
    ~TMidiOutput() override;

    // Never throws: a device that cannot be opened leaves the component closed, the code in Error.
    void Open();
    void Close();
    // Ends every note still sounding on the device (note-offs, and the pedal up); nothing to do
    // when it is not open.
    void Reset();
    void PutMidiEvent(const TMidiEvent& theEvent);
    void PutShort(std::uint8_t MidiMessage, std::uint8_t Data1, std::uint8_t Data2);
    // The bytes are copied; the caller may release them at once.
    void PutLong(const void* SysexPointer, std::uint16_t msgLength);

    void SetDeviceID(std::int16_t DeviceID);
    void SetProductName(const std::string& NewProductName);
    void SetOnmidioutput(TNotifyEvent handler) { FOnMIDIOutput = std::move(handler); }

    const std::string& ProductName() const { return FProductName; }
    std::int16_t DeviceID() const { return FDeviceID; }
    const TNotifyEvent& Onmidioutput() const { return FOnMIDIOutput; }
    HMIDIOUT MIDIHandle() const { return device_ ? device_->Handle() : 0; }
    std::uint32_t DriverVersion() const { return FDriverVersion; }
    std::uint16_t Technology() const { return FTechnology; }
    std::uint16_t Voices() const { return FVoices; }
    std::uint16_t Notes() const { return FNotes; }
    std::uint16_t ChannelMask() const { return FChannelMask; }
    std::uint32_t Support() const { return FSupport; }
    std::uint16_t Error() const { return FError; }
    std::uint16_t Numdevs() const { return FNumdevs; }
    midioutputState State() const { return FState; }
    HWND WindowHandle() const { return Handle; }
    // System-exclusive messages the open device could not send whole.
    std::uint64_t DroppedSysexMessages() const;
    // System-exclusive messages not sent because a status byte cut them off before their end.
    std::uint64_t CutOffSysexMessages() const;

private:
    friend struct TMidiOutputProbe;  // the tests' look at the headers still with the driver

    std::string midioutErrorString(MMRESULT WError) const;
    [[noreturn]] void RaiseError(MMRESULT code) const;
    void MidiOutput(TMessage& Message);
    // PutShort and PutLong, with the time stamp of the input they answer, if they answer one.
    void SendShort(std::uint8_t MidiMessage, std::uint8_t Data1, std::uint8_t Data2, std::optional<std::uint32_t> stamp);
    void SendLong(const void* SysexPointer, std::uint16_t msgLength, std::optional<std::uint32_t> stamp);
    void FinishHeader(PMidiHdr thisHdr);

    HWND Handle = 0;
    std::int16_t FDeviceID = 0;
    // The device with its record, from Open until it has closed.
    std::unique_ptr<TMidiOutputOpening> device_;
    midioutputState FState = mosClosed;
    std::uint16_t FError = 0;
    std::uint32_t FDriverVersion = 0;
    std::string FProductName;
    std::uint16_t FTechnology = 0;
    std::uint16_t FVoices = 0;
    std::uint16_t FNotes = 0;
    std::uint16_t FChannelMask = 0;
    std::uint32_t FSupport = 0;
    std::uint16_t FNumdevs = 0;
    TNotifyEvent FOnMIDIOutput;
    // Every header handed to the driver, found again through its dwUser, so none is ever leaked.
    std::map<DWORD_PTR, std::unique_ptr<TMyMidiHdr>> pendingHeaders_;
};
