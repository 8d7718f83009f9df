#pragma once

#include <string>
// The types, flags, reports and result codes of the MIDI interface.

#include <cstdint>

inline namespace keyshaper_platform {

using DWORD = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = std::uint32_t;
using HMIDI = std::uint32_t;
using HMIDIIN = HMIDI;
using HMIDIOUT = HMIDI;

// A long-message buffer. The data block and the header live in shared locked memory.
struct MIDIHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;   // the owner's own value: the address of the object that owns the header
    DWORD dwFlags;      // MHDR_*
    MIDIHDR* lpNext;
    DWORD_PTR reserved;
};
using TMidiHdr = MIDIHDR;
using PMidiHdr = MIDIHDR*;

inline constexpr DWORD MHDR_DONE = 0x00000001;
inline constexpr DWORD MHDR_PREPARED = 0x00000002;
inline constexpr DWORD MHDR_INQUEUE = 0x00000004;

// Driver reports to a callback.
inline constexpr std::uint32_t MIM_OPEN = 0x3C1;
inline constexpr std::uint32_t MIM_CLOSE = 0x3C2;
inline constexpr std::uint32_t MIM_DATA = 0x3C3;
inline constexpr std::uint32_t MIM_LONGDATA = 0x3C4;
inline constexpr std::uint32_t MIM_ERROR = 0x3C5;
inline constexpr std::uint32_t MIM_LONGERROR = 0x3C6;
inline constexpr std::uint32_t MOM_OPEN = 0x3C7;
inline constexpr std::uint32_t MOM_CLOSE = 0x3C8;
inline constexpr std::uint32_t MOM_DONE = 0x3C9;

inline constexpr DWORD CALLBACK_NULL = 0x00000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x30000;

// The callback convention: device handle, report, instance data, two parameters.
using MidiCallback = void (*)(HMIDI hMidi, std::uint32_t wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                              DWORD_PTR dwParam2);

// Result codes.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIDIERR_UNPREPARED = 64;
inline constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
inline constexpr MMRESULT MIDIERR_NOMAP = 66;
inline constexpr MMRESULT MIDIERR_NOTREADY = 67;
inline constexpr MMRESULT MIDIERR_NODEVICE = 68;
inline constexpr MMRESULT MIDIERR_INVALIDSETUP = 69;

inline constexpr unsigned MAXPNAMELEN = 256;  // names are kept up to 255 characters here
inline constexpr unsigned MAXERRORLENGTH = 128;

// The MIDI mapper's device number on output.
inline constexpr unsigned MIDI_MAPPER = static_cast<unsigned>(-1);

// Beside a device's name: what people call it (a port's pretty name) and which device it is (its
// hardware), each empty when the MIDI system does not say.
struct TMidiDeviceNaming {
    std::string Label;
    std::string Device;
};

struct MIDIINCAPS {
    std::uint16_t wMid;
    std::uint16_t wPid;
    std::uint32_t vDriverVersion;
    char szPname[MAXPNAMELEN];
    DWORD dwSupport;
};

inline constexpr std::uint16_t MOD_MIDIPORT = 1;
inline constexpr std::uint16_t MOD_MAPPER = 5;

struct MIDIOUTCAPS {
    std::uint16_t wMid;
    std::uint16_t wPid;
    std::uint32_t vDriverVersion;
    char szPname[MAXPNAMELEN];
    std::uint16_t wTechnology;
    std::uint16_t wVoices;
    std::uint16_t wNotes;
    std::uint16_t wChannelMask;
    DWORD dwSupport;
};

} // namespace keyshaper_platform
