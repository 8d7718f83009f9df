#pragma once
// One long-message buffer: a MIDIHDR and its data block, both in shared locked memory.

#include "platform/midi/MidiTypes.h"
#include "platform/sysutils/Exception.h"
#include "transport/SharedLockedMemory.h"

#include <cstdint>

// A buffer's memory could not be had; the user treats it as the failure of its own step.
class EMidiBufferAllocError : public Exception {
public:
    EMidiBufferAllocError() : Exception(TranslatedText("MidiComponents", "There is not enough memory for a MIDI buffer.")) {}
};

class TMyMidiHdr {
public:
    // With BufferSize 0 there is neither header nor data block. Throws EMidiBufferAllocError,
    // having released whatever it obtained.
    explicit TMyMidiHdr(std::uint16_t BufferSize);
    TMyMidiHdr(const TMyMidiHdr&) = delete;
    TMyMidiHdr& operator=(const TMyMidiHdr&) = delete;
    ~TMyMidiHdr();

    HGLOBAL hdrHandle = 0;
    PMidiHdr hdrPointer = nullptr;
    HGLOBAL sysexHandle = 0;
    char* sysexPointer = nullptr;
};
