/*
 * Ties a MIDIHDR and its data block to one object's lifetime: the constructor obtains and links
 * them, the destructor frees both.
 */
#include "midi/MyMidiHdr.h"

TMyMidiHdr::TMyMidiHdr(std::uint16_t BufferSize)
{
    if (BufferSize == 0)
        return;
    hdrPointer = static_cast<PMidiHdr>(GlobalSharedLockedAlloc(sizeof(MIDIHDR), hdrHandle));
    sysexPointer = static_cast<char*>(GlobalSharedLockedAlloc(BufferSize, sysexHandle));
    // The destructor does not run after a throwing constructor, so a half-obtained pair is
    // released here.
    if (!hdrPointer || !sysexPointer) {
        GlobalSharedLockedFree(hdrHandle, hdrPointer);
        GlobalSharedLockedFree(sysexHandle, sysexPointer);
        throw EMidiBufferAllocError();
    }
    hdrPointer->lpData = sysexPointer;
    hdrPointer->dwBufferLength = BufferSize;
}

TMyMidiHdr::~TMyMidiHdr()
{
    GlobalSharedLockedFree(hdrHandle, hdrPointer);
    GlobalSharedLockedFree(sysexHandle, sysexPointer);
}
