// The MIDI interface: device numbers, handles, result codes and error texts, over one backend.
// Everything here runs on the thread that uses the MIDI system (the program's MIDI thread); only
// the devices' Receive runs elsewhere.
#include "platform/midi/MidiApi.h"

#include "platform/sysutils/StrToInt.h"

#include "platform/midi/ErrorTexts.h"
#include "platform/midi/MidiInputDevice.h"
#include "platform/midi/MidiSystemHold.h"
#include "platform/midi/MidiOutputDevice.h"
#include "platform/sysutils/Messages.h"
#include "platform/sysutils/ProgramLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

// Turns the calls of the public MIDI functions into work on one process-wide system object, which
// owns the backend and the open devices of both directions. A call takes the system's lock, picks
// the input or output table by type, finds its device by number or handle and passes the device's
// result code back. Numbers index a cached list of names that a count renews, while handles stay
// good until their device is closed. The backend is made the first time something needs it, unless
// a switch has already put one in place. A delivery thread may hold the same lock through
// MidiSystemHold, and calls made inside that hold skip locking. The device-change notice stays
// outside the lock and uses a single atomic word.
inline namespace keyshaper_platform {

namespace {

constexpr const char* MapperName = "MIDI Mapper";

// Set once before the backend starts, read when it does.
std::string& ClientName()
{
    // Local to the function, so it is built on the first call, even one made while other globals
    // are still being set up.
    static std::string name = "keyshaper";
    return name;
}

// Where device-list changes are told: one word, so that a backend thread reads it whole.
std::atomic<std::uint64_t> devicesChangedTarget{0};

// The devices of one direction: their names as of the last count, so that numbers stay put
// between a count and their use, and the open ones by handle.
template <class Device>
struct DeviceTable {
    // Unset means not listed yet, or dropped by a change of backend. An empty list is different:
    // it is a valid answer of no devices, and is kept until the next count.
    std::optional<std::vector<std::string>> names;
    // Owns the devices, so erasing an entry destroys the device, and pointers from Find end with
    // it.
    std::map<HMIDI, std::unique_ptr<Device>> open;

    // Gives nullptr for a handle that was never given out or is already closed. The table keeps
    // ownership of what it returns.
    Device* Find(HMIDI handle)
    {
        const auto it = open.find(handle);
        return it == open.end() ? nullptr : it->second.get();
    }
};

// Its methods do not lock: the caller takes Lock() first and keeps it for as long as it uses a
// reference or device obtained here. The mutex is not recursive, so locking inside a method would
// stop the thread on itself.
class MidiSystem {
public:
    std::mutex mutex;
    DeviceTable<MidiInputDevice> inputs;
    DeviceTable<MidiOutputDevice> outputs;

    // Choosing is put off until the first need, so the client name and KEYSHAPER_MIDI can still be
    // set after the program has started.
    MidiBackend& Backend()
    {
        if (!backend_)
            Choose();
        return *backend_;
    }
    const std::string& Reason()
    {
        // Called for its side effect: before a backend is chosen the reason is still empty.
        Backend();
        return reason_;
    }

    // Refuses a null backend, which is how a failed Make arrives here, and refuses while any
    // device is open, because open devices are attached to the present backend. A refusal changes
    // nothing.
    bool Use(std::unique_ptr<MidiBackend> chosen, std::string reason)
    {
        if (!chosen || !inputs.open.empty() || !outputs.open.empty())
            return false;
        // The old backend is destroyed by this assignment, after the new one has been built, so
        // for a moment both exist.
        backend_ = std::move(chosen);
        reason_ = std::move(reason);
        // The cached numbers belong to the old backend's list. With the names dropped, the next
        // use asks the new backend.
        inputs.names.reset();
        outputs.names.reset();
        return true;
    }
    bool Idle() const { return inputs.open.empty() && outputs.open.empty(); }
    // A backend whose server has gone (none chosen yet counts as alive: nothing to close).
    bool Gone() const { return backend_ && !backend_->Available(); }

    // Without refresh the cached list is returned, and the backend is asked only when there is
    // none. The reference holds until the next refresh or change of backend.
    const std::vector<std::string>& Names(DeviceTable<MidiInputDevice>& table, bool refresh)
    {
        if (refresh || !table.names)
            table.names = Backend().InputDevices();
        return *table.names;
    }
    const std::vector<std::string>& Names(DeviceTable<MidiOutputDevice>& table, bool refresh)
    {
        if (refresh || !table.names)
            table.names = Backend().OutputDevices();
        return *table.names;
    }

    // Both directions draw from one counter that starts at 1, so an input's handle is not found
    // among the outputs. An open that fails while attaching still uses up its number.
    HMIDI NextHandle() { return next_++; }

    // Names must match exactly, in lower case. A null result means the backend did not start or
    // the name is unknown; for an unknown name the reason is written here.
    static std::unique_ptr<MidiBackend> Make(const std::string& name, std::string& reason)
    {
        if (name == "jack")
            return MakeJackMidiBackend(reason);
        if (name == "alsa")
            return MakeAlsaMidiBackend(reason);
        if (name == "virtual")
            return MakeVirtualMidiBackend();
        reason = FilledText(TranslatedText("MidiSystem", "unknown MIDI backend %1 (use jack, alsa or virtual)"), {QuotedText(PrintableText(name))});
        return nullptr;
    }

private:
    void Choose()
    {
        std::string why;
        // A variable that is set but empty counts as unset and leads to the automatic search
        // below.
        if (const char* wanted = std::getenv("KEYSHAPER_MIDI"); wanted && *wanted) {
            const std::string name(wanted);
            const std::string shown = PrintableText(name);  // for the terminal and the windows
            // Three examples: "virtual" gives the virtual backend; "jack" without a server gives
            // null and then the absent backend; "foo" gives null and falls through to the virtual
            // one at the end.
            backend_ = Make(name, why);
            if (backend_) {
                reason_ = "KEYSHAPER_MIDI=" + shown;
            } else if (name == "jack" || name == "alsa") {
                // Asked for by name: no other system stands in, so the saved wiring stays as it is.
                backend_ = MakeAbsentMidiBackend(name);
                reason_ = FilledText(TranslatedText("MidiSystem", "%1, but it is not available: %2"), {"KEYSHAPER_MIDI=" + shown, why});
            } else {
                // backend_ is still null here, and the check after the branches fills it.
                reason_ = FilledText(TranslatedText("MidiSystem", "%1 failed: %2; using virtual cables"), {"KEYSHAPER_MIDI=" + shown, why});
            }
        } else {
            std::string jackWhy, alsaWhy;
            // The assignment is the test: the first maker to return a backend ends the chain, so
            // ALSA is not opened when JACK answers.
            if ((backend_ = MakeJackMidiBackend(jackWhy)))
                reason_ = TranslatedText("MidiSystem", "a JACK server is running");
            else if ((backend_ = MakeAlsaMidiBackend(alsaWhy)))
                reason_ = FilledText(TranslatedText("MidiSystem", "no JACK server (%1); the ALSA sequencer is available"), {jackWhy});
            else
                reason_ = FilledText(TranslatedText("MidiSystem", "no JACK server (%1), no ALSA sequencer (%2): using virtual cables"), {jackWhy, alsaWhy});
        }
        // Reached without a backend after an unknown name, or when neither JACK nor ALSA could be
        // used.
        if (!backend_)
            backend_ = MakeVirtualMidiBackend();
        // Runs when Choose does. A backend put in place by Use before the first need skips Choose,
        // and with it this line.
        SayOnStderr(FilledText(TranslatedText("MidiSystem", "MIDI backend %1: %2"), {backend_->Name(), reason_}));
    }

    std::unique_ptr<MidiBackend> backend_;
    std::string reason_;
    HMIDI next_ = 1;
};

MidiSystem& System()
{
    // Built once on the first call, even if two threads arrive together.
    static MidiSystem system;
    return system;
}

// Set while a delivery thread that took the MIDI thread's turn holds the system (MidiSystemHold):
// the calls its handlers make are inside that hold already.
constinit thread_local bool heldByDeliveryThread __attribute__((tls_model("initial-exec"))) = false;

std::unique_lock<std::mutex> Lock(MidiSystem& system)
{
    // In a delivery thread's hold the result owns nothing and unlocks nothing, because the hold's
    // destructor releases the mutex. Callers must keep the result in a named variable; an unnamed
    // one would unlock at once.
    return heldByDeliveryThread ? std::unique_lock<std::mutex>() : std::unique_lock<std::mutex>(system.mutex);
}

// The pointer is never read, and callers pass null. Its type alone picks the table at compile
// time, which lets one template serve both directions.
DeviceTable<MidiInputDevice>& Table(MidiSystem& system, const MidiInputDevice*) { return system.inputs; }
DeviceTable<MidiOutputDevice>& Table(MidiSystem& system, const MidiOutputDevice*) { return system.outputs; }

void CopyName(char (&target)[MAXPNAMELEN], const std::string& name)
{
    // Cuts by bytes and leaves room for the terminator, so a longer name keeps its first
    // MAXPNAMELEN - 1 bytes.
    const std::size_t n = std::min<std::size_t>(name.size(), MAXPNAMELEN - 1);
    std::memcpy(target, name.data(), n);
    target[n] = '\0';
}

void Describe(MIDIINCAPS& caps, unsigned id, const std::string& name)
{
    // One more than the number, so device 0 gets 1. On the output side 0 is the mapper's.
    caps.wPid = static_cast<std::uint16_t>(id + 1);
    CopyName(caps.szPname, name);
}

void Describe(MIDIOUTCAPS& caps, unsigned id, const std::string& name)
{
    const bool mapper = id == MIDI_MAPPER;
    caps.wPid = static_cast<std::uint16_t>(mapper ? 0 : id + 1);
    CopyName(caps.szPname, mapper ? std::string(MapperName) : name);
    caps.wTechnology = mapper ? MOD_MAPPER : MOD_MIDIPORT;
    // One bit for each of the sixteen MIDI channels, all set.
    caps.wChannelMask = 0xFFFF;
}

MMRESULT CopyErrorText(MMRESULT code, char* text, unsigned cchText)
{
    // Checked before the code is looked up, so a missing or zero-size buffer is reported even for
    // an unknown code.
    if (!text || cchText == 0)
        return MMSYSERR_INVALPARAM;
    const char* message = MidiErrorText(code);
    if (!message)
        return MMSYSERR_BADERRNUM;
    // Cuts the message to fit and still ends it: with cchText 5, "Hello world" would become
    // "Hell".
    std::snprintf(text, cchText, "%s", message);
    return MMSYSERR_NOERROR;
}

// Output device numbers include the mapper, which stands for the first device of the list.
constexpr bool HasMapper(const MidiInputDevice*) { return false; }
constexpr bool HasMapper(const MidiOutputDevice*) { return true; }

template <class Device>
unsigned DeviceCount()
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    // The one place that asks for a fresh list. After a count of 3, numbers 0 to 2 keep meaning
    // the same names until the next count, even if a device comes or goes meanwhile.
    return static_cast<unsigned>(system.Names(Table(system, static_cast<Device*>(nullptr)), true).size());
}

template <class Device, class Caps>
MMRESULT DeviceCaps(unsigned id, Caps* caps, unsigned cbCaps)
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    // A smaller buffer is refused whole, since the full structure is written below.
    if (!caps || cbCaps < sizeof(Caps))
        return MMSYSERR_INVALPARAM;
    const auto& names = system.Names(Table(system, static_cast<Device*>(nullptr)), false);
    const bool mapper = HasMapper(static_cast<Device*>(nullptr)) && id == MIDI_MAPPER;
    // The mapper's number is no index into the list, so it skips the range check. It can be
    // described even when the list is empty, although opening it then fails.
    if (!mapper && id >= names.size())
        return MMSYSERR_BADDEVICEID;
    *caps = Caps{};
    caps->wMid = 0xFF;
    caps->vDriverVersion = 0x0100;
    // names[id] must not be evaluated for the mapper; Describe supplies the mapper's name itself.
    Describe(*caps, id, mapper ? std::string() : names[id]);
    return MMSYSERR_NOERROR;
}

template <class Device>
MMRESULT DeviceNaming(unsigned id, TMidiDeviceNaming* naming)
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    if (!naming)
        return MMSYSERR_INVALPARAM;
    // There is no case for the mapper here: its number is checked against the list like any other.
    const auto& names = system.Names(Table(system, static_cast<Device*>(nullptr)), false);
    if (id >= names.size())
        return MMSYSERR_BADDEVICEID;
    *naming = system.Backend().Naming(names[id]);
    return MMSYSERR_NOERROR;
}

template <class Device>
MMRESULT OpenDevice(HMIDI* handleOut, unsigned id, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen,
                    std::uint32_t openReport)
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    // Only a function callback or none at all is accepted; other ways of reporting are refused.
    if (!handleOut || (fdwOpen != CALLBACK_FUNCTION && fdwOpen != CALLBACK_NULL))
        return MMSYSERR_INVALPARAM;
    auto& table = Table(system, static_cast<Device*>(nullptr));
    const auto& names = system.Names(table, false);
    const bool mapper = HasMapper(static_cast<Device*>(nullptr)) && id == MIDI_MAPPER;
    // The mapper opens the first device. With an empty list it gives MIDIERR_NODEVICE, while plain
    // number 0 gives MMSYSERR_BADDEVICEID.
    const unsigned index = mapper ? 0 : id;
    if (index >= names.size())
        return mapper ? MIDIERR_NODEVICE : MMSYSERR_BADDEVICEID;
    // Being listed is not enough: the absent backend lists the program's own ports and can open
    // none of them.
    if (!system.Backend().Available())
        return MMSYSERR_NODRIVER;
    const HMIDI handle = system.NextHandle();
    // With CALLBACK_NULL the dwCallback value is ignored, whatever it holds.
    const auto callback = fdwOpen == CALLBACK_FUNCTION ? reinterpret_cast<MidiCallback>(dwCallback) : nullptr;
    auto device = std::make_unique<Device>(handle, callback, dwInstance);
    // On failure the device is destroyed on return, the caller's handle stays unwritten and
    // nothing enters the table.
    if (const MMRESULT result = device->Attach(system.Backend(), names[index]); result != MMSYSERR_NOERROR)
        return result;
    *handleOut = handle;
    // The caller's handle is filled in before this report, so code that reacts to the report can
    // read it.
    device->Report(openReport, 0, 0);
    table.open.emplace(handle, std::move(device));
    return MMSYSERR_NOERROR;
}

// Runs a call on an open device under the system's lock: the invalid-handle code for a handle
// that is not open, else what the call returns.
template <class Device, class Call>
MMRESULT OnDevice(HMIDI handle, Call&& body)
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    Device* device = Table(system, static_cast<Device*>(nullptr)).Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // The lock is held for the whole body, so no other thread can close the device meanwhile. For
    // the same reason a body must work on the device directly and not call a midiIn or midiOut
    // function, which would lock again.
    return body(system, *device);
}

template <class Call>
MMRESULT OnInput(HMIDIIN handle, Call&& body)
{
    return OnDevice<MidiInputDevice>(handle, std::forward<Call>(body));
}

template <class Call>
MMRESULT OnOutput(HMIDIOUT handle, Call&& body)
{
    return OnDevice<MidiOutputDevice>(handle, std::forward<Call>(body));
}

// Closes an open device and forgets it once it is closed.
template <class Device>
MMRESULT CloseDevice(HMIDI handle)
{
    return OnDevice<Device>(handle, [&](MidiSystem& system, Device& d) {
        const MMRESULT result = d.Close();
        // Erasing destroys the device, so d must not be used after this. When Close refuses, the
        // entry stays, and the caller can try again with the same handle.
        if (result == MMSYSERR_NOERROR)
            Table(system, static_cast<Device*>(nullptr)).open.erase(handle);
        return result;
    });
}

// One of an open device's counts.
template <class Device>
MMRESULT ReadCount(HMIDI handle, std::uint64_t* count, std::uint64_t (Device::*read)() const)
{
    // The handle is looked up before the pointer is checked, so a closed handle together with a
    // null count gives the invalid-handle code.
    return OnDevice<Device>(handle, [&](MidiSystem&, Device& d) {
        if (!count)
            return MMSYSERR_INVALPARAM;
        *count = (d.*read)();
        return MMSYSERR_NOERROR;
    });
}

template <class Call>
MMRESULT WhileAvailable(MidiSystem& system, Call&& call)
{
    // Used for sending only. Prepare, unprepare, reset and close do without it, so a device can
    // still be wound down after its server has gone.
    return system.Backend().Available() ? call() : MMSYSERR_NODRIVER;
}

} // namespace

unsigned midiInGetNumDevs() { return DeviceCount<MidiInputDevice>(); }

MMRESULT midiInGetDevCaps(unsigned uDeviceID, MIDIINCAPS* caps, unsigned cbCaps)
{
    return DeviceCaps<MidiInputDevice>(uDeviceID, caps, cbCaps);
}

MMRESULT midiInGetDevNaming(unsigned uDeviceID, TMidiDeviceNaming* naming)
{
    return DeviceNaming<MidiInputDevice>(uDeviceID, naming);
}

MMRESULT midiOutGetDevNaming(unsigned uDeviceID, TMidiDeviceNaming* naming)
{
    return DeviceNaming<MidiOutputDevice>(uDeviceID, naming);
}

MMRESULT midiInOpen(HMIDIIN* phmi, unsigned uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return OpenDevice<MidiInputDevice>(phmi, uDeviceID, dwCallback, dwInstance, fdwOpen, MIM_OPEN);
}

MMRESULT midiInPrepareHeader(HMIDIIN hmi, MIDIHDR* hdr, unsigned cb)
{
    return OnInput(hmi, [&](MidiSystem&, MidiInputDevice& d) { return d.Prepare(hdr, cb); });
}

MMRESULT midiInUnprepareHeader(HMIDIIN hmi, MIDIHDR* hdr, unsigned cb)
{
    return OnInput(hmi, [&](MidiSystem&, MidiInputDevice& d) { return d.Unprepare(hdr, cb); });
}

MMRESULT midiInAddBuffer(HMIDIIN hmi, MIDIHDR* hdr, unsigned cb)
{
    return OnInput(hmi, [&](MidiSystem&, MidiInputDevice& d) { return d.AddBuffer(hdr, cb); });
}

MMRESULT midiInStart(HMIDIIN hmi)
{
    return OnInput(hmi, [](MidiSystem&, MidiInputDevice& d) { return d.Start(); });
}

MMRESULT midiInReset(HMIDIIN hmi)
{
    return OnInput(hmi, [](MidiSystem&, MidiInputDevice& d) { return d.Reset(); });
}

MMRESULT midiInClose(HMIDIIN hmi) { return CloseDevice<MidiInputDevice>(hmi); }

MMRESULT midiInGetErrorText(MMRESULT wError, char* text, unsigned cchText) { return CopyErrorText(wError, text, cchText); }

MMRESULT midiInGetDroppedBytes(HMIDIIN hmi, std::uint64_t* dropped)
{
    return ReadCount<MidiInputDevice>(hmi, dropped, &MidiInputDevice::DroppedBytes);
}

MMRESULT midiInGetUndefinedBytes(HMIDIIN hmi, std::uint64_t* undefined)
{
    return ReadCount<MidiInputDevice>(hmi, undefined, &MidiInputDevice::UndefinedBytes);
}

MMRESULT midiInGetOverruns(HMIDIIN hmi, std::uint64_t* overruns)
{
    return ReadCount<MidiInputDevice>(hmi, overruns, &MidiInputDevice::Overruns);
}

MMRESULT midiInGetLostMessages(HMIDIIN hmi, std::uint64_t* lost)
{
    return ReadCount<MidiInputDevice>(hmi, lost, &MidiInputDevice::LostMessages);
}

unsigned midiOutGetNumDevs() { return DeviceCount<MidiOutputDevice>(); }

MMRESULT midiOutGetDevCaps(unsigned uDeviceID, MIDIOUTCAPS* caps, unsigned cbCaps)
{
    return DeviceCaps<MidiOutputDevice>(uDeviceID, caps, cbCaps);
}

MMRESULT midiOutOpen(HMIDIOUT* phmo, unsigned uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return OpenDevice<MidiOutputDevice>(phmo, uDeviceID, dwCallback, dwInstance, fdwOpen, MOM_OPEN);
}

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    return OnOutput(hmo, [&](MidiSystem& system, MidiOutputDevice& d) {
        return WhileAvailable(system, [&] { return d.ShortMsg(dwMsg); });
    });
}

MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cb)
{
    return OnOutput(hmo, [&](MidiSystem&, MidiOutputDevice& d) { return d.Prepare(hdr, cb); });
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cb)
{
    return OnOutput(hmo, [&](MidiSystem&, MidiOutputDevice& d) { return d.Unprepare(hdr, cb); });
}

MMRESULT midiOutLongMsg(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cb)
{
    return OnOutput(hmo, [&](MidiSystem& system, MidiOutputDevice& d) {
        return WhileAvailable(system, [&] { return d.LongMsg(hdr, cb); });
    });
}

MMRESULT midiOutShortMsgStamped(HMIDIOUT hmo, DWORD dwMsg, DWORD stamp)
{
    // Differs from the plain call only in passing the stamp on to the device.
    return OnOutput(hmo, [&](MidiSystem& system, MidiOutputDevice& d) {
        return WhileAvailable(system, [&] { return d.ShortMsg(dwMsg, stamp); });
    });
}

MMRESULT midiOutLongMsgStamped(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cb, DWORD stamp)
{
    return OnOutput(hmo, [&](MidiSystem& system, MidiOutputDevice& d) {
        return WhileAvailable(system, [&] { return d.LongMsg(hdr, cb, stamp); });
    });
}

MMRESULT midiOutReset(HMIDIOUT hmo)
{
    return OnOutput(hmo, [](MidiSystem&, MidiOutputDevice& d) { return d.Reset(); });
}

MMRESULT midiOutClose(HMIDIOUT hmo) { return CloseDevice<MidiOutputDevice>(hmo); }

MMRESULT midiOutGetErrorText(MMRESULT wError, char* text, unsigned cchText) { return CopyErrorText(wError, text, cchText); }

MMRESULT midiOutGetDroppedMessages(HMIDIOUT hmo, std::uint64_t* dropped)
{
    return ReadCount<MidiOutputDevice>(hmo, dropped, &MidiOutputDevice::DroppedMessages);
}

MMRESULT midiOutGetCutOffMessages(HMIDIOUT hmo, std::uint64_t* cutOff)
{
    return ReadCount<MidiOutputDevice>(hmo, cutOff, &MidiOutputDevice::CutOffMessages);
}

void SetMidiDevicesChangedNotification(HWND window, UINT msg)
{
    // The window goes in the upper 32 bits and the message in the lower: window 5 with message
    // 0x401 is stored as 0x0000000500000401. Window 0 stores plain 0, whatever the message, and
    // that turns the notice off.
    devicesChangedTarget.store(window == 0 ? 0 : std::uint64_t{window} << 32 | msg);
}

void NotifyMidiDevicesChanged() noexcept
{
    // One load gives a window and message that belong together, even while another thread is
    // setting a new pair. It takes no system lock, so a backend's thread does not wait here for
    // the MIDI thread.
    if (const std::uint64_t target = devicesChangedTarget.load(); target != 0)
        PostMessage(static_cast<HWND>(target >> 32), static_cast<UINT>(target), 0, 0);
}

const char* MidiBackendName()
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    // The text may belong to the backend, as the absent one's does, so the pointer should not be
    // kept across a change of backend.
    return system.Backend().Name();
}

bool MidiBackendAvailable()
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    return system.Backend().Available();
}

bool MidiBackendLateCycles(std::uint64_t* count)
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    // Starts at 0, so a backend that writes no count still yields a defined value. A null count is
    // allowed when only the result matters.
    std::uint64_t late = 0;
    const bool counted = system.Backend().LateCycles(late);
    if (count)
        *count = late;
    return counted;
}

std::string MidiBackendTrouble()
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    return system.Backend().Trouble();
}

const char* MidiBackendReason()
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    // Points into the system's own string and outlives the lock, but only until a switch replaces
    // the reason.
    return system.Reason().c_str();
}

// The name must not be null, since it is made into a std::string.
bool UseMidiBackend(const char* name)
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    // Use checks this too, but only after a new backend has been built. Asking first keeps a
    // refused switch from opening a client or dropping the present one.
    if (!system.Idle())
        return false;
    // A client whose server has gone must be closed before a new one opens: libjack keeps state
    // for the whole process, and closing the old one after would reach into the new one's.
    if (system.Gone())
        system.Use(MakeAbsentMidiBackend(system.Backend().Name()), TranslatedText("MidiSystem", "its server has gone"));
    std::string ignored;
    // A failed Make passes null and Use refuses it. A live backend then stays as it was, but one
    // whose server had gone has already given way to the absent backend of the same name.
    return system.Use(MidiSystem::Make(name, ignored), TranslatedText("MidiSystem", "chosen by the program"));
}

#ifdef KS_PLATFORM_TESTING
bool UseMidiBackend(std::unique_ptr<MidiBackend> backend)
{
    MidiSystem& system = System();
    const auto lock = Lock(system);
    return system.Use(std::move(backend), TranslatedText("MidiSystem", "chosen by the program"));
}
#endif

// An empty name brings back the default.
void UseMidiClientName(const std::string& name) { ClientName() = name.empty() ? std::string("keyshaper") : name; }

const std::string& MidiClientName() { return ClientName(); }

// try_lock does not wait, so a delivery thread finding the system busy goes on without the hold.
// The flag is tested first because a thread must not try a std::mutex it already owns; an inner
// hold therefore reports not held. A thread that has the mutex through Lock() must not create a
// hold, as the flag does not show that case.
MidiSystemHold::MidiSystemHold() noexcept : held_(!heldByDeliveryThread && System().mutex.try_lock())
{
    if (held_)
        heldByDeliveryThread = true;
}

MidiSystemHold::~MidiSystemHold()
{
    // An inner or failed hold leaves both the flag and the mutex alone; only the one that took
    // them gives them back.
    if (!held_)
        return;
    // The flag belongs to this thread and the mutex must be released by its owner, so a hold has
    // to end on the thread that began it.
    heldByDeliveryThread = false;
    System().mutex.unlock();
}

} // namespace keyshaper_platform
