#pragma once
// What preparing and unpreparing a long-message header means, on input and output alike.

#include "platform/midi/MidiTypes.h"

inline bool ValidHeader(const MIDIHDR* hdr, unsigned cb) { return hdr && cb >= sizeof(MIDIHDR); }

inline MMRESULT PrepareHeader(MIDIHDR* hdr, unsigned cb)
{
    if (!ValidHeader(hdr, cb) || !hdr->lpData)
        return MMSYSERR_INVALPARAM;
    hdr->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Refused while the device still holds the header.
inline MMRESULT UnprepareHeader(MIDIHDR* hdr, unsigned cb)
{
    if (!ValidHeader(hdr, cb))
        return MMSYSERR_INVALPARAM;
    if (hdr->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    hdr->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
