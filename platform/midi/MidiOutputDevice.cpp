#include "platform/midi/MidiOutputDevice.h"

#include "platform/midi/HeaderRules.h"

#include "platform/midi/MidiByteParser.h"

#include <array>


MidiOutputDevice::MidiOutputDevice(HMIDIOUT handle, MidiCallback callback, DWORD_PTR instance)
    : handle_(handle), callback_(callback), instance_(instance)
{
}

MMRESULT MidiOutputDevice::Attach(MidiBackend& backend, const std::string& device)
{
    return backend.OpenOutput(device, port_);
}

void MidiOutputDevice::Report(std::uint32_t msg, DWORD_PTR param1, DWORD_PTR param2) noexcept
{
    if (callback_)
        callback_(handle_, msg, instance_, param1, param2);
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
    return port_->SendShort(std::span(bytes).first(static_cast<std::size_t>(length) + 1));
}

MMRESULT MidiOutputDevice::Prepare(MIDIHDR* hdr, unsigned cb) { return PrepareHeader(hdr, cb); }

MMRESULT MidiOutputDevice::Unprepare(MIDIHDR* hdr, unsigned cb) { return UnprepareHeader(hdr, cb); }

MMRESULT MidiOutputDevice::LongMsg(MIDIHDR* hdr, unsigned cb)
{
    if (!ValidHeader(hdr, cb) || !hdr->lpData)
        return MMSYSERR_INVALPARAM;
    if (!(hdr->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (hdr->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    hdr->dwFlags = (hdr->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
    const MMRESULT result =
        port_->SendLong(std::span(reinterpret_cast<const std::uint8_t*>(hdr->lpData), hdr->dwBufferLength));
    if (result != MMSYSERR_NOERROR) {
        hdr->dwFlags &= ~MHDR_INQUEUE;
        return result;
    }
    hdr->dwFlags = (hdr->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    Report(MOM_DONE, reinterpret_cast<DWORD_PTR>(hdr), 0);
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutputDevice::Reset()
{
    port_->Reset();
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const std::uint8_t control = 0xB0 | channel;
        const std::array<std::uint8_t, 3> sustainOff{control, 64, 0}, allNotesOff{control, 123, 0};
        port_->SendShort(sustainOff);
        port_->SendShort(allNotesOff);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutputDevice::Close()
{
    port_.reset();
    Report(MOM_CLOSE, 0, 0);
    return MMSYSERR_NOERROR;
}
