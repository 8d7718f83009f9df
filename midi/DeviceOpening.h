#pragma once
// One opening of a MIDI device with everything the device delivers into: its handle, its
// receive buffers, the circular buffer and the control record shared with the callback library.
// The order of stop, unprepare, close and free is written here once, for both directions.

#include "midi/MyMidiHdr.h"
#include "platform/messages/PostedMessages.h"
#include "transport/SharedRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

enum class MidiDirection { Input, Output };

struct TMidiOpeningSettings {
    unsigned DeviceID = 0;   // the interface's number (MIDI_MAPPER for the output's −1)
    HWND Window = 0;         // where the callback library posts
    bool SysexOnly = false;
    std::uint16_t Capacity = 0;          // circular buffer entries; input only
    std::uint16_t SysexBufferCount = 0;  // receive buffers; input only
    std::uint16_t SysexBufferSize = 0;
};

template <MidiDirection Direction>
class TMidiDeviceOpening {
public:
    TMidiDeviceOpening() = default;
    TMidiDeviceOpening(const TMidiDeviceOpening&) = delete;
    TMidiDeviceOpening& operator=(const TMidiDeviceOpening&) = delete;
    // A device still open is shut down; one that will not close keeps its records, since it may
    // still deliver into them.
    ~TMidiDeviceOpening();

    // The device's result. Throws EMidiBufferAllocError when memory cannot be had. On any
    // failure what was obtained is released again, unless the device will not close.
    MMRESULT Open(const TMidiOpeningSettings& settings);
    // Stops at the first step that fails and returns its code; the device then stays open.
    MMRESULT Close();
    // Every step whatever fails, the close tried twice; true once the device is closed.
    bool ShutDown();

    bool IsOpen() const { return FMIDIHandle != 0; }
    HMIDI Handle() const { return FMIDIHandle; }
    PCircularBuffer Buffer() const { return PBuffer; }
    PMidiCtlInfo CtlInfo() const { return PCtlInfo; }

private:
    enum class Steps { UpToFirstFailure, All };
    MMRESULT CloseDevice(Steps steps);
    void FreeRecords();

    HMIDI FMIDIHandle = 0;
    PCircularBuffer PBuffer = nullptr;
    PMidiCtlInfo PCtlInfo = nullptr;
    std::vector<std::unique_ptr<TMyMidiHdr>> MidiHdrs;
};

using TMidiInputOpening = TMidiDeviceOpening<MidiDirection::Input>;
using TMidiOutputOpening = TMidiDeviceOpening<MidiDirection::Output>;

extern template class TMidiDeviceOpening<MidiDirection::Input>;
extern template class TMidiDeviceOpening<MidiDirection::Output>;
