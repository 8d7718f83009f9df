#pragma once
// One open MIDI output: short and long messages, header flags, reset, and its driver reports.

#include "platform/midi/MidiDevice.h"

#include <array>
#include <bitset>
#include <optional>

inline namespace keyshaper_platform {

class MidiOutputDevice final : public MidiDevice<MidiBackendOutput> {
public:
    using MidiDevice::MidiDevice;

    MMRESULT Attach(MidiBackend& backend, const std::string& device);
    // An answer to an input carries that input's stamp (see MidiBackendOutput::SendShortAt).
    MMRESULT ShortMsg(DWORD message, std::optional<std::uint32_t> stamp = std::nullopt);
    // The bytes leave at once; the header is reported done before this returns.
    MMRESULT LongMsg(MIDIHDR* hdr, unsigned cb, std::optional<std::uint32_t> stamp = std::nullopt);
    // Silences the device: a note-off for every note it turned on and did not turn off, the
    // sustain pedal let go on every channel where it was held; and forgets a partly sent
    // system-exclusive message.
    MMRESULT Reset();
    MMRESULT Close() { return ClosePort(MOM_CLOSE); }
    std::uint64_t DroppedMessages() const { return port_->DroppedMessages(); }
    std::uint64_t CutOffMessages() const { return port_->CutOffMessages(); }

private:
    // What the device has been told to keep sounding, from the messages it sent.
    void Follow(std::span<const std::uint8_t> message);

    std::array<std::bitset<128>, 16> sounding_{};
    std::bitset<16> pedalDown_{};
};

} // namespace keyshaper_platform
