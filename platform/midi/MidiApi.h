#pragma once
// The MIDI interface the device components are written against: midiIn* and midiOut* with the
// old interface's results, report order and header flags, over the JACK, ALSA or virtual backend.

#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiTypes.h"

#include <memory>
#include <string>

inline namespace keyshaper_platform {

class MidiBackend;

unsigned midiInGetNumDevs();
MMRESULT midiInGetDevCaps(unsigned uDeviceID, MIDIINCAPS* caps, unsigned cbCaps);
// A device's pretty name and hardware, as of the last count (empty where none is known).
MMRESULT midiInGetDevNaming(unsigned uDeviceID, TMidiDeviceNaming* naming);
MMRESULT midiInOpen(HMIDIIN* phmi, unsigned uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT midiInPrepareHeader(HMIDIIN hmi, MIDIHDR* hdr, unsigned cbMidiInHdr);
MMRESULT midiInUnprepareHeader(HMIDIIN hmi, MIDIHDR* hdr, unsigned cbMidiInHdr);
MMRESULT midiInAddBuffer(HMIDIIN hmi, MIDIHDR* hdr, unsigned cbMidiInHdr);
MMRESULT midiInStart(HMIDIIN hmi);
MMRESULT midiInReset(HMIDIIN hmi);
MMRESULT midiInClose(HMIDIIN hmi);
MMRESULT midiInGetErrorText(MMRESULT wError, char* text, unsigned cchText);

unsigned midiOutGetNumDevs();
MMRESULT midiOutGetDevCaps(unsigned uDeviceID, MIDIOUTCAPS* caps, unsigned cbCaps);
MMRESULT midiOutGetDevNaming(unsigned uDeviceID, TMidiDeviceNaming* naming);
MMRESULT midiOutOpen(HMIDIOUT* phmo, unsigned uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cbMidiOutHdr);
MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cbMidiOutHdr);
MMRESULT midiOutLongMsg(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cbMidiOutHdr);
// An answer to an input: as midiOutShortMsg and midiOutLongMsg, carrying the input's time stamp
// (as its MIM_DATA or MIM_LONGDATA gave it), so that a transport that places messages in its own
// time line (JACK) sends the answer at the input's frame.
MMRESULT midiOutShortMsgStamped(HMIDIOUT hmo, DWORD dwMsg, DWORD stamp);
MMRESULT midiOutLongMsgStamped(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cbMidiOutHdr, DWORD stamp);
MMRESULT midiOutReset(HMIDIOUT hmo);
MMRESULT midiOutClose(HMIDIOUT hmo);
MMRESULT midiOutGetErrorText(MMRESULT wError, char* text, unsigned cchText);

// System-exclusive bytes an input dropped because no receive buffer was free.
MMRESULT midiInGetDroppedBytes(HMIDIIN hmi, std::uint64_t* dropped);
// Messages an input's transport could not keep while the program was behind (a flood).
MMRESULT midiInGetLostMessages(HMIDIIN hmi, std::uint64_t* lost);
// Undefined status bytes (F4, F5, F9, FD) the input dropped: no message is made of them.
MMRESULT midiInGetUndefinedBytes(HMIDIIN hmi, std::uint64_t* undefined);
// Times the input's transport overflowed its own queue (the ALSA sequencer's input pool) and lost
// what it held: at least one message each time.
MMRESULT midiInGetOverruns(HMIDIIN hmi, std::uint64_t* overruns);
// System-exclusive messages an output dropped (a message that outgrew the largest event).
MMRESULT midiOutGetDroppedMessages(HMIDIOUT hmo, std::uint64_t* dropped);
// System-exclusive messages an output did not send because a status byte cut them off.
MMRESULT midiOutGetCutOffMessages(HMIDIOUT hmo, std::uint64_t* cutOff);

// The backend in use: "jack", "alsa" or "virtual". Chosen on first use from KEYSHAPER_MIDI, else
// JACK when a server runs, else the ALSA sequencer when it opens, else virtual; logged once.
const char* MidiBackendName();
// false while the backend's server has gone away, or a backend asked for by name is not there.
bool MidiBackendAvailable();
// The cycles the backend's server reported late since the backend started (JACK's xruns); false
// when the backend keeps no such count.
bool MidiBackendLateCycles(std::uint64_t* count);
// What stopped working while the backend stayed (an input thread that had to end); empty while
// all is well.
std::string MidiBackendTrouble();
// Why the backend was chosen, for the user ("JACK server not running; ALSA sequencer: ...").
const char* MidiBackendReason();
// The name the program's client takes in the MIDI system (JACK, the ALSA sequencer): "keyshaper"
// unless given one before the backend starts (a session manager names each of its clients).
void UseMidiClientName(const std::string& name);
const std::string& MidiClientName();
// Switches backend; refused (false) while a device is open or when the backend cannot start.
bool UseMidiBackend(const char* name);
// Posts (window, msg) whenever the backend's device lists may have changed (a client or port
// came or went); window 0 stops it. Posted from the backend's own thread.
void SetMidiDevicesChangedNotification(HWND window, UINT msg);

// Puts a backend of the caller's own in place (a transport outside this library); refused while a
// device is open. In the tests' build of the library only.
bool UseMidiBackend(std::unique_ptr<MidiBackend> backend);

} // namespace keyshaper_platform
