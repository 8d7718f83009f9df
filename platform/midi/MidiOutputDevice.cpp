#include "platform/midi/MidiOutputDevice.h"

#include "platform/midi/MidiByteParser.h"

#include <array>

inline namespace keyshaper_platform {

MMRESULT MidiOutputDevice::Attach(MidiBackend& backend, const std::string& device)
{
    return ResultOf(backend.OpenOutput(device, port_));
}

MMRESULT MidiOutputDevice::ShortMsg(DWORD message, std::optional<std::uint32_t> stamp)
{
    const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(message), static_cast<std::uint8_t>(message >> 8),
                                            static_cast<std::uint8_t>(message >> 16)};
    if (bytes[0] < 0x80)
        return MMSYSERR_INVALPARAM;
    const int length = MidiDataLength(bytes[0]);
    // A bare 0xF0 or 0xF7 (what an empty sysex buffer turns into) is no message: nothing to send.
    if (length < 0)
        return MMSYSERR_NOERROR;
    const auto sent = std::span(bytes).first(static_cast<std::size_t>(length) + 1);
    const MMRESULT result = ResultOf(stamp ? port_->SendShortAt(sent, *stamp) : port_->SendShort(sent));
    if (result == MMSYSERR_NOERROR)
        Follow(sent);
    return result;
}

void MidiOutputDevice::Follow(std::span<const std::uint8_t> message)
{
    const std::uint8_t kind = message[0] & 0xF0, channel = message[0] & 0x0F;
    if (message[0] == 0xFF) {  // a system reset ends everything on the device's side too
        sounding_ = {};
        pedalDown_.reset();
        return;
    }
    if (message.size() < 3)
        return;
    const std::uint8_t key = message[1] & 0x7F, value = message[2];
    if (kind == 0x90 && value != 0)
        sounding_[channel].set(key);
    else if (kind == 0x80 || kind == 0x90)
        sounding_[channel].reset(key);
    else if (kind == 0xB0 && message[1] == 64)
        pedalDown_[channel] = value >= 64;
    else if (kind == 0xB0 && (message[1] == 120 || message[1] == 123))
        sounding_[channel].reset();  // all sound off, all notes off
}

MMRESULT MidiOutputDevice::LongMsg(MIDIHDR* hdr, unsigned cb, std::optional<std::uint32_t> stamp)
{
    if (const MMRESULT ready = HeaderReadyToQueue(hdr, cb); ready != MMSYSERR_NOERROR)
        return ready;
    hdr->dwFlags = (hdr->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(hdr->lpData), hdr->dwBufferLength);
    const MidiPortError error = stamp ? port_->SendLongAt(bytes, *stamp) : port_->SendLong(bytes);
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
    // Each message is tried even when one is refused, so that as much as can be silenced is; a
    // refusal (a server that has gone takes nothing) never keeps the device from closing.
    const auto send = [this](std::array<std::uint8_t, 3> message) { port_->SendShort(message); };
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t key = 0; key < 128; ++key)
            if (sounding_[channel].test(key))
                send({static_cast<std::uint8_t>(0x80 | channel), key, 64});
        if (pedalDown_.test(channel))
            send({static_cast<std::uint8_t>(0xB0 | channel), 64, 0});
    }
    sounding_ = {};
    pedalDown_.reset();
    return MMSYSERR_NOERROR;
}

} // namespace keyshaper_platform
