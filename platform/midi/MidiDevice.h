#pragma once
// What an open input and an open output have alike: their handle and callback, the driver
// reports, the header rules, and the translation of a transport's refusal into a result code.

#include "platform/midi/MidiBackend.h"

#include <memory>

inline namespace keyshaper_platform {

// The one place where a transport's reason becomes the interface's result code.
constexpr MMRESULT ResultOf(MidiPortError error)
{
    switch (error) {
    case MidiPortError::None: return MMSYSERR_NOERROR;
    case MidiPortError::Failed: return MMSYSERR_ERROR;
    case MidiPortError::NoDriver: return MMSYSERR_NODRIVER;
    case MidiPortError::NoMemory: return MMSYSERR_NOMEM;
    case MidiPortError::InUse: return MMSYSERR_ALLOCATED;
    case MidiPortError::NoDevice: return MIDIERR_NODEVICE;
    case MidiPortError::NotReady: return MIDIERR_NOTREADY;
    case MidiPortError::BadData: return MMSYSERR_INVALPARAM;
    }
    return MMSYSERR_ERROR;
}

inline bool ValidHeader(const MIDIHDR* hdr, unsigned cb) { return hdr && cb >= sizeof(MIDIHDR); }

// Whether a header may be handed to the device: valid and with its data, prepared, and not with
// the device already.
inline MMRESULT HeaderReadyToQueue(const MIDIHDR* hdr, unsigned cb)
{
    if (!ValidHeader(hdr, cb) || !hdr->lpData)
        return MMSYSERR_INVALPARAM;
    if (!(hdr->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (hdr->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    return MMSYSERR_NOERROR;
}

template <class Port>
class MidiDevice {
public:
    MidiDevice(HMIDI handle, MidiCallback callback, DWORD_PTR instance)
        : handle_(handle), callback_(callback), instance_(instance)
    {
    }
    MidiDevice(const MidiDevice&) = delete;
    MidiDevice& operator=(const MidiDevice&) = delete;

    // A driver report to the callback, on whichever thread it happens.
    void Report(std::uint32_t msg, DWORD_PTR param1, DWORD_PTR param2) noexcept
    {
        if (callback_)
            callback_(handle_, msg, instance_, param1, param2);
    }

    MMRESULT Prepare(MIDIHDR* hdr, unsigned cb)
    {
        if (!ValidHeader(hdr, cb) || !hdr->lpData)
            return MMSYSERR_INVALPARAM;
        if (const MidiPortError error = port_->Prepare(*hdr); error != MidiPortError::None)
            return ResultOf(error);
        hdr->dwFlags |= MHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    // Refused while the device still holds the header.
    MMRESULT Unprepare(MIDIHDR* hdr, unsigned cb)
    {
        if (!ValidHeader(hdr, cb))
            return MMSYSERR_INVALPARAM;
        if (hdr->dwFlags & MHDR_INQUEUE)
            return MIDIERR_STILLPLAYING;
        if (const MidiPortError error = port_->Unprepare(*hdr); error != MidiPortError::None)
            return ResultOf(error);
        hdr->dwFlags &= ~MHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

protected:
    ~MidiDevice() = default;

    // Asks the port to close and lets it go; a refusal keeps the device open.
    MMRESULT ClosePort(std::uint32_t closeReport)
    {
        if (const MidiPortError error = port_->Close(); error != MidiPortError::None)
            return ResultOf(error);
        port_.reset();
        Report(closeReport, 0, 0);
        return MMSYSERR_NOERROR;
    }

    std::unique_ptr<Port> port_;

private:
    const HMIDI handle_;
    const MidiCallback callback_;
    const DWORD_PTR instance_;
};

} // namespace keyshaper_platform
