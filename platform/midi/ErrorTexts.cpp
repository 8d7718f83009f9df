/*
 * Turns the result codes of the MIDI interface into sentences for the user. The sentences are
 * string literals, so the caller gets a pointer that it must not free and that lasts for the whole
 * run. QT_TRANSLATE_NOOP marks each one for translation in the MidiSystem context but hands back
 * the source text, so a caller that wants the user's language still has to look it up.
 */
#include "platform/midi/ErrorTexts.h"

#include "platform/sysutils/Messages.h"

inline namespace keyshaper_platform {

const char* MidiErrorText(MMRESULT code)
{
    switch (code) {
    case MMSYSERR_NOERROR: return QT_TRANSLATE_NOOP("MidiSystem", "No error.");
    case MMSYSERR_ERROR: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI system reported an error it did not explain.");
    // OpenDevice and DeviceCaps give this code for a number beyond the names cached at the last
    // count.
    case MMSYSERR_BADDEVICEID: return QT_TRANSLATE_NOOP("MidiSystem", "There is no MIDI device with that number; the device list may have changed.");
    case MMSYSERR_NOTENABLED: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI driver is not enabled.");
    case MMSYSERR_ALLOCATED: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI device is in use, by this program or another one.");
    case MMSYSERR_INVALHANDLE: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI device is not open.");
    case MMSYSERR_NODRIVER: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI system is not available: the JACK server or ALSA sequencer has gone away.");
    case MMSYSERR_NOMEM: return QT_TRANSLATE_NOOP("MidiSystem", "There is not enough memory for the MIDI operation.");
    case MMSYSERR_NOTSUPPORTED: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI device does not support this operation.");
    case MMSYSERR_INVALFLAG: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI system was asked for an option it does not know.");
    case MMSYSERR_INVALPARAM: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI system was given a message or buffer it cannot use.");
    case MIDIERR_UNPREPARED: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI buffer was not prepared before use.");
    case MIDIERR_STILLPLAYING: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI buffer is still in use by the device; reset the device first.");
    case MIDIERR_NOMAP: return QT_TRANSLATE_NOOP("MidiSystem", "There is no MIDI mapper set up.");
    case MIDIERR_NOTREADY: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI device is busy and cannot take more data just now; try again.");
    case MIDIERR_NODEVICE: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI port of this device is gone; choose the device again.");
    case MIDIERR_INVALIDSETUP: return QT_TRANSLATE_NOOP("MidiSystem", "The MIDI setup is not valid.");
    // Codes without a case land here, MMSYSERR_BADERRNUM among them; CopyErrorText answers such a
    // code with MMSYSERR_BADERRNUM and leaves the caller's text alone.
    default: return nullptr;
    }
}

} // namespace keyshaper_platform
