#include "midi/MidiInput.h"

#include "midi/DeviceSupport.h"
#include "platform/midi/MidiApi.h"
#include "transport/Circbuf.h"
#include "transport/callback/MidiHandler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
constexpr unsigned HeaderSize = sizeof(MIDIHDR);
const DWORD_PTR HandlerAddress = reinterpret_cast<DWORD_PTR>(&midiHandler);
} // namespace

TMidiInput::TMidiInput(TComponent* AOwner) : TComponent(AOwner)
{
    FState = misClosed;
    FSysexOnly = false;
    FNumdevs = static_cast<std::uint16_t>(midiInGetNumDevs());
    SetDeviceID(0);
    FCapacity = 1024;
    FSysexBufferSize = 10000;
    FSysexBufferCount = 16;
    Handle = AllocateHWnd([this](TMessage& message) { MidiInput(message); });
}

TMidiInput::~TMidiInput()
{
    // A device left open by a failed close is shut down first: its records must outlive it.
    const bool closed = FMIDIHandle == 0 || ShutDownDevice();
    if (closed)
        FreeRecords();
    DeallocateHWnd(Handle);
}

std::string TMidiInput::MidiInErrorString(MMRESULT WError) const { return MidiErrorString(midiInGetErrorText, WError); }

void TMidiInput::RaiseError(MMRESULT code) const { throw EMidiInputError(MidiInErrorString(code)); }

void TMidiInput::SetDeviceID(std::uint16_t DeviceID)
{
    if (FState == misOpen)
        throw EMidiInputError("Change to DeviceID while device was open");
    const unsigned count = midiInGetNumDevs();
    if (DeviceID > count)
        DeviceID = static_cast<std::uint16_t>(count);
    FDeviceID = DeviceID;
    MIDIINCAPS MidiInCaps{};
    FError = static_cast<std::uint16_t>(midiInGetDevCaps(DeviceID, &MidiInCaps, sizeof MidiInCaps));
    if (FError != 0)
        RaiseError(FError);
    FProductName = MidiInCaps.szPname;
    FDriverVersion = MidiInCaps.vDriverVersion;
    FMID = MidiInCaps.wMid;
    FPID = MidiInCaps.wPid;
}

void TMidiInput::SetProductName(const std::string& NewProductName)
{
    if (FState == misOpen)
        throw EMidiInputError("Change to ProductName while device was open");
    // The bound is unsigned: with no device the search still looks at device 0, and fails there.
    const auto count = static_cast<std::uint16_t>(midiInGetNumDevs());
    const auto last = static_cast<std::uint16_t>(count - 1);
    std::uint16_t testDeviceID = 0;
    std::string testProductName;
    for (;; ++testDeviceID) {
        MIDIINCAPS MidiInCaps{};
        FError = static_cast<std::uint16_t>(midiInGetDevCaps(testDeviceID, &MidiInCaps, sizeof MidiInCaps));
        if (FError != 0)
            RaiseError(FError);
        testProductName = MidiInCaps.szPname;
        if (testProductName == NewProductName) {
            FProductName = NewProductName;
            break;
        }
        if (testDeviceID == last)
            break;
    }
    if (FProductName == NewProductName) {
        SetDeviceID(testDeviceID);
        return;
    }
    // No device bears the name: a number without a device, so that a following Open fails.
    FProductName = testProductName;
    FDeviceID = count;
}

void TMidiInput::Open()
{
    if (FState == misOpen)
        return;
    try {
        if (FMIDIHandle != 0) {
            if (!ShutDownDevice())
                return;  // a device that failed to close still uses the records; keep them
            // Its entries may name receive buffers that are gone: a new opening gets a new buffer.
            CircbufFree(PBuffer);
            PBuffer = nullptr;
        }
        if (!PBuffer)
            PBuffer = CircbufAlloc(FCapacity);
        if (!PBuffer)
            throw EMidiBufferAllocError();
        if (!PCtlInfo && !(PCtlInfo = AllocateMidiCtlInfo()))
            throw EMidiBufferAllocError();
        PCtlInfo->PBuffer = PBuffer;
        PCtlInfo->hWindow = Handle;
        std::atomic_ref(PCtlInfo->SysexOnly).store(FSysexOnly, std::memory_order_relaxed);
        FError = static_cast<std::uint16_t>(
            midiInOpen(&FMIDIHandle, FDeviceID, HandlerAddress, reinterpret_cast<DWORD_PTR>(PCtlInfo), CALLBACK_FUNCTION));
        if (FError != 0)
            RaiseError(FError);
        Prepareheaders();
        AddBuffers();
        FState = misOpen;
    } catch (...) {
        // The device must not deliver into the records freed below.
        if (FMIDIHandle != 0 && !ShutDownDevice())
            return;
        FreeRecords();
    }
}

void TMidiInput::FreeRecords()
{
    MidiHdrs.reset();
    CircbufFree(PBuffer);
    PBuffer = nullptr;
    FreeMidiCtlInfo(PCtlInfo);
}

bool TMidiInput::ShutDownDevice()
{
    FState = misClosed;
    midiInReset(FMIDIHandle);
    if (MidiHdrs) {
        for (const auto& hdr : *MidiHdrs)
            midiInUnprepareHeader(FMIDIHandle, hdr->hdrPointer, HeaderSize);
    }
    if (midiInClose(FMIDIHandle) != 0 && midiInClose(FMIDIHandle) != 0)
        return false;
    FMIDIHandle = 0;
    MidiHdrs.reset();
    return true;
}

void TMidiInput::Prepareheaders()
{
    if (FSysexBufferCount == 0 || FSysexBufferSize == 0 || FMIDIHandle == 0)
        return;
    MidiHdrs.emplace();
    for (std::uint16_t ctr = 1; ctr <= FSysexBufferCount; ++ctr) {
        auto hdr = std::make_unique<TMyMidiHdr>(FSysexBufferSize);
        hdr->hdrPointer->dwUser = reinterpret_cast<DWORD_PTR>(hdr.get());
        FError = static_cast<std::uint16_t>(midiInPrepareHeader(FMIDIHandle, hdr->hdrPointer, HeaderSize));
        if (FError != 0)
            RaiseError(FError);
        MidiHdrs->push_back(std::move(hdr));
    }
}

void TMidiInput::AddBuffers()
{
    if (!MidiHdrs)
        return;
    for (const auto& hdr : *MidiHdrs) {
        FError = static_cast<std::uint16_t>(midiInAddBuffer(FMIDIHandle, hdr->hdrPointer, HeaderSize));
        if (FError != 0)
            RaiseError(FError);
    }
}

void TMidiInput::UnprepareHeaders()
{
    if (MidiHdrs && !MidiHdrs->empty() && FMIDIHandle != 0) {
        while (!MidiHdrs->empty()) {
            FError = static_cast<std::uint16_t>(
                midiInUnprepareHeader(FMIDIHandle, MidiHdrs->front()->hdrPointer, HeaderSize));
            if (FError != 0)
                RaiseError(FError);
            MidiHdrs->erase(MidiHdrs->begin());
        }
    }
    MidiHdrs.reset();
}

void TMidiInput::Start()
{
    if (FState != misOpen)
        return;
    FError = static_cast<std::uint16_t>(midiInStart(FMIDIHandle));
    if (FError != 0)
        RaiseError(FError);
}

void TMidiInput::Close()
{
    if (FState != misOpen)
        return;
    FState = misClosed;  // every notification still on its way is ignored from here on
    FError = static_cast<std::uint16_t>(midiInReset(FMIDIHandle));
    if (FError != 0)
        RaiseError(FError);
    UnprepareHeaders();
    FError = static_cast<std::uint16_t>(midiInClose(FMIDIHandle));
    if (FError != 0)
        RaiseError(FError);
    FMIDIHandle = 0;
    CircbufFree(PBuffer);
    PBuffer = nullptr;
}

std::unique_ptr<TMidiEvent> TMidiInput::GetMidiEvent()
{
    TMidiInputBufferItem thisItem{};
    if (FState != misOpen || !CircbufReadEvent(PBuffer, &thisItem))
        return nullptr;
    auto thisEvent = std::make_unique<TMidiEvent>();
    thisEvent->Time = thisItem.timestamp;
    if (!thisItem.sysex) {
        thisEvent->MidiMessage = static_cast<std::uint8_t>(thisItem.data);
        thisEvent->Data1 = static_cast<std::uint8_t>(thisItem.data >> 8);
        thisEvent->Data2 = static_cast<std::uint8_t>(thisItem.data >> 16);
    } else {
        const PMidiHdr header = thisItem.sysex;
        thisEvent->MidiMessage = 0xF0;
        thisEvent->SysexLength = static_cast<std::uint16_t>(header->dwBytesRecorded);
        if (header->dwBytesRecorded > 0) {
            thisEvent->Sysex = std::make_unique<std::uint8_t[]>(thisEvent->SysexLength);
            std::memcpy(thisEvent->Sysex.get(), header->lpData, thisEvent->SysexLength);
        }
        // Straight back to the driver, so it lacks the buffer no longer than one drain.
        FError = static_cast<std::uint16_t>(midiInPrepareHeader(FMIDIHandle, header, HeaderSize));
        if (FError == 0)
            FError = static_cast<std::uint16_t>(midiInAddBuffer(FMIDIHandle, header, HeaderSize));
        if (FError != 0)
            RaiseError(FError);
    }
    CircbufRemoveEvent(PBuffer);
    return thisEvent;
}

std::uint16_t TMidiInput::GetEventCount() const { return FState == misOpen ? CircbufEventCount(*PBuffer) : 0; }

void TMidiInput::SetSysexOnly(bool bSysexOnly)
{
    FSysexOnly = bSysexOnly;
    if (PCtlInfo)
        std::atomic_ref(PCtlInfo->SysexOnly).store(bSysexOnly, std::memory_order_relaxed);
}

void TMidiInput::SetSysexBufferSize(std::uint16_t BufferSize)
{
    if (FState == misOpen)
        throw EMidiInputError("Change to SysexBufferSize while device was open");
    FSysexBufferSize = BufferSize;
}

void TMidiInput::SetSysexBufferCount(std::uint16_t BufferCount)
{
    if (FState == misOpen)
        throw EMidiInputError("Change to SysexBuffercount while device was open");
    FSysexBufferCount = BufferCount;
}

void TMidiInput::MidiInput(TMessage& Message)
{
    if (Message.Msg == MIM_DATA) {
        if (FOnMIDIInput && FState == misOpen && GetEventCount() > 0)
            FOnMIDIInput(this);
    } else if (Message.Msg == MIM_OVERFLOW) {
        if (FOnOverflow && FState == misOpen)
            FOnOverflow(this);
    }
}
