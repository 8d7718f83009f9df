#include "platform/midi/ErrorTexts.h"

inline namespace keyshaper_platform {

const char* MidiErrorText(MMRESULT code)
{
    switch (code) {
    case MMSYSERR_NOERROR: return "No error.";
    case MMSYSERR_ERROR: return "The MIDI system reported an error it did not explain.";
    case MMSYSERR_BADDEVICEID: return "There is no MIDI device with that number; the device list may have changed.";
    case MMSYSERR_NOTENABLED: return "The MIDI driver is not enabled.";
    case MMSYSERR_ALLOCATED: return "The MIDI device is in use, by this program or another one.";
    case MMSYSERR_INVALHANDLE: return "The MIDI device is not open.";
    case MMSYSERR_NODRIVER: return "The MIDI system is not available: the JACK server or ALSA sequencer has gone away.";
    case MMSYSERR_NOMEM: return "There is not enough memory for the MIDI operation.";
    case MMSYSERR_NOTSUPPORTED: return "The MIDI device does not support this operation.";
    case MMSYSERR_INVALFLAG: return "The MIDI system was asked for an option it does not know.";
    case MMSYSERR_INVALPARAM: return "The MIDI system was given a message or buffer it cannot use.";
    case MIDIERR_UNPREPARED: return "The MIDI buffer was not prepared before use.";
    case MIDIERR_STILLPLAYING: return "The MIDI buffer is still in use by the device; reset the device first.";
    case MIDIERR_NOMAP: return "There is no MIDI mapper set up.";
    case MIDIERR_NOTREADY: return "The MIDI device is busy and cannot take more data just now; try again.";
    case MIDIERR_NODEVICE: return "The MIDI port of this device is gone; choose the device again.";
    case MIDIERR_INVALIDSETUP: return "The MIDI setup is not valid.";
    default: return nullptr;
    }
}

} // namespace keyshaper_platform
