// The MIDI interface: device numbers, handles, result codes and error texts, over one backend.
// Everything here runs on the program's thread; only the devices' Receive runs elsewhere.
#include "platform/midi/MidiApi.h"

#include "platform/midi/ErrorTexts.h"
#include "platform/midi/MidiInputDevice.h"
#include "platform/midi/MidiOutputDevice.h"
#include "platform/midi/MidiTesting.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace {

constexpr const char* MapperName = "MIDI Mapper";

struct InjectedFailure {
    MMRESULT code = MMSYSERR_NOERROR;
    unsigned times = 0;
};

class MidiSystem {
public:
    std::mutex mutex;
    std::array<InjectedFailure, static_cast<std::size_t>(MidiCall::Count)> failures{};
    std::map<HMIDI, std::unique_ptr<MidiInputDevice>> inputs;
    std::map<HMIDI, std::unique_ptr<MidiOutputDevice>> outputs;

    MidiBackend& Backend()
    {
        if (!backend_)
            Choose();
        return *backend_;
    }
    const std::string& Reason()
    {
        Backend();
        return reason_;
    }

    bool Use(const std::string& name)
    {
        if (!inputs.empty() || !outputs.empty())
            return false;
        std::string reason;
        std::unique_ptr<MidiBackend> chosen = Make(name, reason);
        if (!chosen)
            return false;
        backend_ = std::move(chosen);
        reason_ = "chosen by the program";
        inputNames_.reset();
        outputNames_.reset();
        return true;
    }

    // Names as of the last count, so that numbers stay put between a count and their use.
    const std::vector<std::string>& InputNames(bool refresh)
    {
        if (refresh || !inputNames_)
            inputNames_ = Backend().InputDevices();
        return *inputNames_;
    }
    const std::vector<std::string>& OutputNames(bool refresh)
    {
        if (refresh || !outputNames_)
            outputNames_ = Backend().OutputDevices();
        return *outputNames_;
    }

    // true when the test hooks ask this call to fail; code is then its result.
    bool Injected(MidiCall call, MMRESULT& code)
    {
        InjectedFailure& failure = failures[static_cast<std::size_t>(call)];
        if (failure.times == 0)
            return false;
        --failure.times;
        code = failure.code;
        return true;
    }

    HMIDI NextHandle() { return next_++; }

private:
    static std::unique_ptr<MidiBackend> Make(const std::string& name, std::string& reason)
    {
        if (name == "jack")
            return MakeJackMidiBackend(reason);
        if (name == "alsa")
            return MakeAlsaMidiBackend(reason);
        if (name == "virtual")
            return MakeVirtualMidiBackend();
        reason = "unknown MIDI backend '" + name + "' (use jack, alsa or virtual)";
        return nullptr;
    }

    void Choose()
    {
        std::string why;
        if (const char* wanted = std::getenv("KEYSHAPER_MIDI"); wanted && *wanted) {
            backend_ = Make(wanted, why);
            reason_ = backend_ ? std::string("KEYSHAPER_MIDI=") + wanted
                               : std::string("KEYSHAPER_MIDI=") + wanted + " failed: " + why + "; using virtual cables";
        } else {
            std::string jackWhy, alsaWhy;
            if ((backend_ = MakeJackMidiBackend(jackWhy)))
                reason_ = "a JACK server is running";
            else if ((backend_ = MakeAlsaMidiBackend(alsaWhy)))
                reason_ = "no JACK server (" + jackWhy + "); the ALSA sequencer is available";
            else
                reason_ = "no JACK server (" + jackWhy + "), no ALSA sequencer (" + alsaWhy + "): using virtual cables";
        }
        if (!backend_)
            backend_ = MakeVirtualMidiBackend();
        std::fprintf(stderr, "keyshaper: MIDI backend %s: %s\n", backend_->Name(), reason_.c_str());
    }

    std::unique_ptr<MidiBackend> backend_;
    std::string reason_;
    std::optional<std::vector<std::string>> inputNames_, outputNames_;
    HMIDI next_ = 1;
};

MidiSystem& System()
{
    static MidiSystem system;
    return system;
}

template <class Device>
Device* Find(std::map<HMIDI, std::unique_ptr<Device>>& devices, HMIDI handle)
{
    const auto it = devices.find(handle);
    return it == devices.end() ? nullptr : it->second.get();
}

void CopyName(char (&target)[MAXPNAMELEN], const std::string& name)
{
    const std::size_t n = std::min<std::size_t>(name.size(), MAXPNAMELEN - 1);
    std::memcpy(target, name.data(), n);
    target[n] = '\0';
}

MMRESULT CopyErrorText(MMRESULT code, char* text, unsigned cchText)
{
    if (!text || cchText == 0)
        return MMSYSERR_INVALPARAM;
    const char* message = MidiErrorText(code);
    if (!message)
        return MMSYSERR_BADERRNUM;
    std::snprintf(text, cchText, "%s", message);
    return MMSYSERR_NOERROR;
}

// Runs a call on an open device under the system's lock: the invalid-handle code for a handle
// that is not open, the injected code when a test asks for one (MidiCall::Count: a call tests
// cannot fail), else what the call returns.
template <class Device, class Call>
MMRESULT OnDevice(std::map<HMIDI, std::unique_ptr<Device>> MidiSystem::*devices, HMIDI handle, MidiCall call,
                  Call&& body)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    Device* device = Find(system.*devices, handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT injected; call != MidiCall::Count && system.Injected(call, injected))
        return injected;
    return body(system, *device);
}

template <class Call>
MMRESULT OnInput(HMIDIIN handle, MidiCall call, Call&& body)
{
    return OnDevice(&MidiSystem::inputs, handle, call, std::forward<Call>(body));
}

template <class Call>
MMRESULT OnOutput(HMIDIOUT handle, MidiCall call, Call&& body)
{
    return OnDevice(&MidiSystem::outputs, handle, call, std::forward<Call>(body));
}


} // namespace

unsigned midiInGetNumDevs()
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    return static_cast<unsigned>(system.InputNames(true).size());
}

MMRESULT midiInGetDevCaps(unsigned uDeviceID, MIDIINCAPS* caps, unsigned cbCaps)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    if (MMRESULT injected; system.Injected(MidiCall::InGetDevCaps, injected))
        return injected;
    if (!caps || cbCaps < sizeof(MIDIINCAPS))
        return MMSYSERR_INVALPARAM;
    const auto& names = system.InputNames(false);
    if (uDeviceID >= names.size())
        return MMSYSERR_BADDEVICEID;
    *caps = MIDIINCAPS{};
    caps->wMid = 0xFF;
    caps->wPid = static_cast<std::uint16_t>(uDeviceID + 1);
    caps->vDriverVersion = 0x0100;
    CopyName(caps->szPname, names[uDeviceID]);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(HMIDIIN* phmi, unsigned uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    if (MMRESULT injected; system.Injected(MidiCall::InOpen, injected))
        return injected;
    if (!phmi || (fdwOpen != CALLBACK_FUNCTION && fdwOpen != CALLBACK_NULL))
        return MMSYSERR_INVALPARAM;
    const auto& names = system.InputNames(false);
    if (uDeviceID >= names.size())
        return MMSYSERR_BADDEVICEID;
    if (!system.Backend().Available())
        return MMSYSERR_NODRIVER;
    const HMIDIIN handle = system.NextHandle();
    const auto callback = fdwOpen == CALLBACK_FUNCTION ? reinterpret_cast<MidiCallback>(dwCallback) : nullptr;
    auto device = std::make_unique<MidiInputDevice>(handle, callback, dwInstance);
    if (const MMRESULT result = device->Attach(system.Backend(), names[uDeviceID]); result != MMSYSERR_NOERROR)
        return result;
    *phmi = handle;
    device->Report(MIM_OPEN, 0, 0);
    system.inputs.emplace(handle, std::move(device));
    return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN hmi, MIDIHDR* hdr, unsigned cb)
{
    return OnInput(hmi, MidiCall::InPrepareHeader, [&](MidiSystem&, MidiInputDevice& d) { return d.Prepare(hdr, cb); });
}

MMRESULT midiInUnprepareHeader(HMIDIIN hmi, MIDIHDR* hdr, unsigned cb)
{
    return OnInput(hmi, MidiCall::InUnprepareHeader, [&](MidiSystem&, MidiInputDevice& d) { return d.Unprepare(hdr, cb); });
}

MMRESULT midiInAddBuffer(HMIDIIN hmi, MIDIHDR* hdr, unsigned cb)
{
    return OnInput(hmi, MidiCall::InAddBuffer, [&](MidiSystem&, MidiInputDevice& d) { return d.AddBuffer(hdr, cb); });
}

MMRESULT midiInStart(HMIDIIN hmi)
{
    return OnInput(hmi, MidiCall::InStart, [](MidiSystem&, MidiInputDevice& d) { return d.Start(); });
}

MMRESULT midiInReset(HMIDIIN hmi)
{
    return OnInput(hmi, MidiCall::InReset, [](MidiSystem&, MidiInputDevice& d) { return d.Reset(); });
}

MMRESULT midiInClose(HMIDIIN hmi)
{
    return OnInput(hmi, MidiCall::InClose, [&](MidiSystem& system, MidiInputDevice& d) {
        const MMRESULT result = d.Close();
        if (result == MMSYSERR_NOERROR)
            system.inputs.erase(hmi);
        return result;
    });
}

MMRESULT midiInGetErrorText(MMRESULT wError, char* text, unsigned cchText) { return CopyErrorText(wError, text, cchText); }

MMRESULT midiInGetDroppedBytes(HMIDIIN hmi, std::uint64_t* dropped)
{
    return OnInput(hmi, MidiCall::Count, [&](MidiSystem&, MidiInputDevice& d) {
        if (!dropped)
            return MMSYSERR_INVALPARAM;
        *dropped = d.DroppedBytes();
        return MMSYSERR_NOERROR;
    });
}

unsigned midiOutGetNumDevs()
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    return static_cast<unsigned>(system.OutputNames(true).size());
}

MMRESULT midiOutGetDevCaps(unsigned uDeviceID, MIDIOUTCAPS* caps, unsigned cbCaps)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    if (MMRESULT injected; system.Injected(MidiCall::OutGetDevCaps, injected))
        return injected;
    if (!caps || cbCaps < sizeof(MIDIOUTCAPS))
        return MMSYSERR_INVALPARAM;
    const auto& names = system.OutputNames(false);
    const bool mapper = uDeviceID == MIDI_MAPPER;
    if (!mapper && uDeviceID >= names.size())
        return MMSYSERR_BADDEVICEID;
    *caps = MIDIOUTCAPS{};
    caps->wMid = 0xFF;
    caps->wPid = static_cast<std::uint16_t>(mapper ? 0 : uDeviceID + 1);
    caps->vDriverVersion = 0x0100;
    CopyName(caps->szPname, mapper ? std::string(MapperName) : names[uDeviceID]);
    caps->wTechnology = mapper ? MOD_MAPPER : MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* phmo, unsigned uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    if (MMRESULT injected; system.Injected(MidiCall::OutOpen, injected))
        return injected;
    if (!phmo || (fdwOpen != CALLBACK_FUNCTION && fdwOpen != CALLBACK_NULL))
        return MMSYSERR_INVALPARAM;
    const auto& names = system.OutputNames(false);
    // The mapper sends to the first device of the list.
    const unsigned index = uDeviceID == MIDI_MAPPER ? 0 : uDeviceID;
    if (index >= names.size())
        return uDeviceID == MIDI_MAPPER ? MIDIERR_NODEVICE : MMSYSERR_BADDEVICEID;
    if (!system.Backend().Available())
        return MMSYSERR_NODRIVER;
    const HMIDIOUT handle = system.NextHandle();
    const auto callback = fdwOpen == CALLBACK_FUNCTION ? reinterpret_cast<MidiCallback>(dwCallback) : nullptr;
    auto device = std::make_unique<MidiOutputDevice>(handle, callback, dwInstance);
    if (const MMRESULT result = device->Attach(system.Backend(), names[index]); result != MMSYSERR_NOERROR)
        return result;
    *phmo = handle;
    device->Report(MOM_OPEN, 0, 0);
    system.outputs.emplace(handle, std::move(device));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    return OnOutput(hmo, MidiCall::OutShortMsg, [&](MidiSystem& system, MidiOutputDevice& d) {
        return system.Backend().Available() ? d.ShortMsg(dwMsg) : MMSYSERR_NODRIVER;
    });
}

MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cb)
{
    return OnOutput(hmo, MidiCall::OutPrepareHeader, [&](MidiSystem&, MidiOutputDevice& d) { return d.Prepare(hdr, cb); });
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cb)
{
    return OnOutput(hmo, MidiCall::OutUnprepareHeader,
                    [&](MidiSystem&, MidiOutputDevice& d) { return d.Unprepare(hdr, cb); });
}

MMRESULT midiOutLongMsg(HMIDIOUT hmo, MIDIHDR* hdr, unsigned cb)
{
    return OnOutput(hmo, MidiCall::OutLongMsg, [&](MidiSystem& system, MidiOutputDevice& d) {
        return system.Backend().Available() ? d.LongMsg(hdr, cb) : MMSYSERR_NODRIVER;
    });
}

MMRESULT midiOutReset(HMIDIOUT hmo)
{
    return OnOutput(hmo, MidiCall::OutReset, [](MidiSystem&, MidiOutputDevice& d) { return d.Reset(); });
}

MMRESULT midiOutClose(HMIDIOUT hmo)
{
    return OnOutput(hmo, MidiCall::OutClose, [&](MidiSystem& system, MidiOutputDevice& d) {
        d.Close();
        system.outputs.erase(hmo);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT midiOutGetErrorText(MMRESULT wError, char* text, unsigned cchText) { return CopyErrorText(wError, text, cchText); }

MMRESULT midiOutGetDroppedMessages(HMIDIOUT hmo, std::uint64_t* dropped)
{
    return OnOutput(hmo, MidiCall::Count, [&](MidiSystem&, MidiOutputDevice& d) {
        if (!dropped)
            return MMSYSERR_INVALPARAM;
        *dropped = d.DroppedMessages();
        return MMSYSERR_NOERROR;
    });
}

const char* MidiBackendName()
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    return system.Backend().Name();
}

const char* MidiBackendReason()
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    return system.Reason().c_str();
}

bool UseMidiBackend(const char* name)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    return system.Use(name);
}

void MidiFailNext(MidiCall call, MMRESULT code, unsigned times)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    system.failures[static_cast<std::size_t>(call)] = InjectedFailure{code, times};
}

void MidiClearFailures()
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    system.failures.fill(InjectedFailure{});
}

bool MidiInjectReport(HMIDI handle, std::uint32_t msg, DWORD_PTR param1, DWORD_PTR param2)
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    if (MidiInputDevice* input = Find(system.inputs, handle)) {
        input->Report(msg, param1, param2);
        return true;
    }
    if (MidiOutputDevice* output = Find(system.outputs, handle)) {
        output->Report(msg, param1, param2);
        return true;
    }
    return false;
}

unsigned MidiOpenDeviceCount()
{
    MidiSystem& system = System();
    std::lock_guard lock(system.mutex);
    return static_cast<unsigned>(system.inputs.size() + system.outputs.size());
}
