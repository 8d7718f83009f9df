#pragma once
// One open MIDI output: short and long messages, header flags, reset, and its driver reports.

#include "platform/midi/MidiDevice.h"

inline namespace keyshaper_platform {

class MidiOutputDevice final : public MidiDevice<MidiBackendOutput> {
public:
    using MidiDevice::MidiDevice;

    MMRESULT Attach(MidiBackend& backend, const std::string& device);
    MMRESULT ShortMsg(DWORD message);
    // The bytes leave at once; the header is reported done before this returns.
    MMRESULT LongMsg(MIDIHDR* hdr, unsigned cb);
    // Silences every channel and forgets a partly sent system-exclusive message.
    MMRESULT Reset();
    MMRESULT Close() { return ClosePort(MOM_CLOSE); }
    std::uint64_t DroppedMessages() const { return port_->DroppedMessages(); }
};

} // namespace keyshaper_platform
