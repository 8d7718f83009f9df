#pragma once
// One open MIDI output: short and long messages, header flags, reset, and its driver reports.

#include "platform/midi/MidiBackend.h"

#include <memory>

class MidiOutputDevice {
public:
    MidiOutputDevice(HMIDIOUT handle, MidiCallback callback, DWORD_PTR instance);

    MMRESULT Attach(MidiBackend& backend, const std::string& device);
    MMRESULT ShortMsg(DWORD message);
    MMRESULT Prepare(MIDIHDR* hdr, unsigned cb);
    MMRESULT Unprepare(MIDIHDR* hdr, unsigned cb);
    // The bytes leave at once; the header is reported done before this returns.
    MMRESULT LongMsg(MIDIHDR* hdr, unsigned cb);
    // Silences every channel and forgets a partly sent system-exclusive message.
    MMRESULT Reset();
    MMRESULT Close();
    std::uint64_t DroppedMessages() const { return port_ ? port_->DroppedMessages() : 0; }

    void Report(std::uint32_t msg, DWORD_PTR param1, DWORD_PTR param2) noexcept;

private:
    const HMIDIOUT handle_;
    const MidiCallback callback_;
    const DWORD_PTR instance_;
    std::unique_ptr<MidiBackendOutput> port_;
};
