#include "platform/midi/MidiOutputDevice.h"

#include "platform/midi/MidiByteParser.h"

#include <array>

inline namespace keyshaper_platform {

MMRESULT MidiOutputDevice::Attach(MidiBackend& backend, const std::string& device)
{
    return ResultOf(backend.OpenOutput(device, port_));
}

MMRESULT MidiOutputDevice::ShortMsg(DWORD message)
{
    const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(message), static_cast<std::uint8_t>(message >> 8),
                                            static_cast<std::uint8_t>(message >> 16)};
    if (bytes[0] < 0x80)
        return MMSYSERR_INVALPARAM;
    const int length = MidiDataLength(bytes[0]);
    // A bare 0xF0 or 0xF7 (what an empty sysex buffer turns into) is no message: nothing to send.
    if (length < 0)
        return MMSYSERR_NOERROR;
    return ResultOf(port_->SendShort(std::span(bytes).first(static_cast<std::size_t>(length) + 1)));
}

MMRESULT MidiOutputDevice::LongMsg(MIDIHDR* hdr, unsigned cb)
{
    if (!ValidHeader(hdr, cb) || !hdr->lpData)
        return MMSYSERR_INVALPARAM;
    if (!(hdr->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (hdr->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    hdr->dwFlags = (hdr->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
    const MidiPortError error =
        port_->SendLong(std::span(reinterpret_cast<const std::uint8_t*>(hdr->lpData), hdr->dwBufferLength));
    if (error != MidiPortError::None) {
        hdr->dwFlags &= ~MHDR_INQUEUE;
        return ResultOf(error);
    }
    hdr->dwFlags = (hdr->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    Report(MOM_DONE, reinterpret_cast<DWORD_PTR>(hdr), 0);
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutputDevice::Reset()
{
    if (const MidiPortError error = port_->Reset(); error != MidiPortError::None)
        return ResultOf(error);
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const std::uint8_t control = 0xB0 | channel;
        const std::array<std::uint8_t, 3> sustainOff{control, 64, 0}, allNotesOff{control, 123, 0};
        port_->SendShort(sustainOff);
        port_->SendShort(allNotesOff);
    }
    return MMSYSERR_NOERROR;
}

} // namespace keyshaper_platform
