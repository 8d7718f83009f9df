/*
 * Obtains the memory a MIDI device delivers into, opens the device on it, and releases both in the
 * order that keeps late deliveries harmless. Open builds the records first and passes the control
 * record to the callback as its instance value. Close and ShutDown share CloseDevice and differ in
 * whether a failed step stops the sequence. Records are freed once the device is closed or when it
 * never opened; a device that refuses to close keeps them.
 */
#include "midi/DeviceOpening.h"

#include "midi/DeviceSupport.h"
#include "platform/midi/MidiApi.h"
#include "transport/Circbuf.h"
#include "transport/callback/MidiHandler.h"

#include <atomic>

namespace {

constexpr unsigned HeaderSize = sizeof(MIDIHDR);
const DWORD_PTR HandlerAddress = reinterpret_cast<DWORD_PTR>(&midiHandler);

// The platform's input and output calls under the same four names, chosen at compile time, so that
// the sequences below are written once.
template <MidiDirection Direction>
struct Calls;

template <>
struct Calls<MidiDirection::Input> {
    static MMRESULT Open(HMIDI* handle, unsigned id, DWORD_PTR instance)
    {
        return midiInOpen(handle, id, HandlerAddress, instance, CALLBACK_FUNCTION);
    }
    // Stopping comes before unpreparing: in this API a reset hands queued buffers back, and a
    // buffer still queued cannot be unprepared.
    static MMRESULT Stop(HMIDI handle) { return midiInReset(handle); }
    static MMRESULT Unprepare(HMIDI handle, MIDIHDR* hdr) { return midiInUnprepareHeader(handle, hdr, HeaderSize); }
    static MMRESULT Close(HMIDI handle) { return midiInClose(handle); }
};

template <>
struct Calls<MidiDirection::Output> {
    static MMRESULT Open(HMIDI* handle, unsigned id, DWORD_PTR instance)
    {
        return midiOutOpen(handle, id, HandlerAddress, instance, CALLBACK_FUNCTION);
    }
    static MMRESULT Stop(HMIDI handle) { return midiOutReset(handle); }
    static MMRESULT Unprepare(HMIDI handle, MIDIHDR* hdr) { return midiOutUnprepareHeader(handle, hdr, HeaderSize); }
    static MMRESULT Close(HMIDI handle) { return midiOutClose(handle); }
};

} // namespace

template <MidiDirection Direction>
TMidiDeviceOpening<Direction>::~TMidiDeviceOpening()
{
    if (IsOpen() && !ShutDown()) {
        // Deliberately kept: the device that will not close may still deliver into them.
        for (auto& hdr : MidiHdrs)
            static_cast<void>(hdr.release());
        return;
    }
    FreeRecords();
}

template <MidiDirection Direction>
MMRESULT TMidiDeviceOpening<Direction>::Open(const TMidiOpeningSettings& settings)
{
    MMRESULT result = MMSYSERR_NOERROR;
    try {
        // A capacity of 0 asks for no circular buffer, and PBuffer stays null.
        if (settings.Capacity > 0 && !(PBuffer = CircbufAlloc(settings.Capacity)))
            throw EMidiBufferAllocError();
        if (!(PCtlInfo = AllocateMidiCtlInfo()))
            throw EMidiBufferAllocError();
        // Filled in before the device opens, because the callback may run with this record as soon
        // as it does.
        PCtlInfo->PBuffer = PBuffer;
        PCtlInfo->hWindow = settings.Window;
        std::atomic_ref(PCtlInfo->SysexOnly).store(settings.SysexOnly, std::memory_order_relaxed);
        result = Calls<Direction>::Open(&FMIDIHandle, settings.DeviceID, reinterpret_cast<DWORD_PTR>(PCtlInfo));
        if (result != MMSYSERR_NOERROR) {
            // Nothing was opened, so the zero handle keeps the destructor from trying to stop a
            // device.
            FMIDIHandle = 0;
            FreeRecords();
            return result;
        }
        if constexpr (Direction == MidiDirection::Input) {
            if (settings.SysexBufferSize > 0) {
                for (std::uint16_t i = 0; i < settings.SysexBufferCount && result == MMSYSERR_NOERROR; ++i) {
                    auto hdr = std::make_unique<TMyMidiHdr>(settings.SysexBufferSize);
                    // Lets whoever receives the header find its owning object. That object lives
                    // on the heap, so the address holds when the unique_ptr moves into the vector.
                    hdr->hdrPointer->dwUser = reinterpret_cast<DWORD_PTR>(hdr.get());
                    result = midiInPrepareHeader(FMIDIHandle, hdr->hdrPointer, HeaderSize);
                    // Only prepared headers are kept, so CloseDevice unprepares none that failed
                    // here.
                    if (result == MMSYSERR_NOERROR)
                        MidiHdrs.push_back(std::move(hdr));
                }
            }
            for (std::size_t i = 0; i < MidiHdrs.size() && result == MMSYSERR_NOERROR; ++i)
                result = midiInAddBuffer(FMIDIHandle, MidiHdrs[i]->hdrPointer, HeaderSize);
        }
    } catch (const EMidiBufferAllocError&) {
        // When the device will not close, the code is returned instead of thrown: OpenAfresh drops
        // the opening on an exception, but keeps it on an error while it is still open.
        if (IsOpen() && !ShutDown())
            return MMSYSERR_NOMEM;
        FreeRecords();
        throw;
    }
    // The device must not deliver into records freed on the way out.
    if (result != MMSYSERR_NOERROR && ShutDown())
        FreeRecords();
    return result;
}

template <MidiDirection Direction>
MMRESULT TMidiDeviceOpening<Direction>::CloseDevice(Steps steps)
{
    const bool all = steps == Steps::All;
    MMRESULT first = Calls<Direction>::Stop(FMIDIHandle);
    if (first != MMSYSERR_NOERROR && !all)
        return first;
    for (const auto& hdr : MidiHdrs) {
        const MMRESULT unprepared = Calls<Direction>::Unprepare(FMIDIHandle, hdr->hdrPointer);
        if (unprepared != MMSYSERR_NOERROR && !all)
            return unprepared;
        if (first == MMSYSERR_NOERROR)
            first = unprepared;
    }
    // The buffers are freed only once the device is closed: until then it may still write them.
    MMRESULT closed = Calls<Direction>::Close(FMIDIHandle);
    // With Steps::All a failed close gets a second try; with UpToFirstFailure the first result
    // stands.
    if (closed != MMSYSERR_NOERROR && all)
        closed = Calls<Direction>::Close(FMIDIHandle);
    if (closed != MMSYSERR_NOERROR)
        return closed;
    FMIDIHandle = 0;
    // Under UpToFirstFailure an earlier error has already returned, so first is no error here.
    // Under All a closed device counts as success, whatever failed before.
    return all ? MMSYSERR_NOERROR : first;
}

template <MidiDirection Direction>
MMRESULT TMidiDeviceOpening<Direction>::Close()
{
    const MMRESULT result = CloseDevice(Steps::UpToFirstFailure);
    if (result == MMSYSERR_NOERROR)
        FreeRecords();
    return result;
}

template <MidiDirection Direction>
bool TMidiDeviceOpening<Direction>::ShutDown()
{
    if (CloseDevice(Steps::All) != MMSYSERR_NOERROR)
        return false;
    FreeRecords();
    return true;
}

template <MidiDirection Direction>
void TMidiDeviceOpening<Direction>::FreeRecords()
{
    // Must not run while the device is open. Everything ends empty or null, so the destructor's
    // call after a Close frees nothing twice.
    MidiHdrs.clear();
    CircbufFree(PBuffer);
    PBuffer = nullptr;
    FreeMidiCtlInfo(PCtlInfo);
}

// The member definitions are visible only here; the header's extern declarations make other users
// link to these two.
template class TMidiDeviceOpening<MidiDirection::Input>;
template class TMidiDeviceOpening<MidiDirection::Output>;
