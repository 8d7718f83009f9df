#include "midi/MidiOutput.h"

#include "midi/DeviceSupport.h"
#include "platform/midi/MidiApi.h"

#include <cstring>

namespace {
constexpr unsigned HeaderSize = sizeof(MIDIHDR);

// Device numbers are signed here; −1, the mapper, reaches the interface as MIDI_MAPPER.
unsigned InterfaceNumber(std::int16_t deviceID) { return static_cast<unsigned>(static_cast<int>(deviceID)); }
} // namespace

TMidiOutput::TMidiOutput(TComponent* AOwner) : TComponent(AOwner)
{
    FState = mosClosed;
    FNumdevs = static_cast<std::uint16_t>(midiOutGetNumDevs());
    SetDeviceID(0);
    Handle = AllocateHWnd([this](TMessage& message) { MidiOutput(message); });
}

TMidiOutput::~TMidiOutput()
{
    if (device_ && device_->IsOpen() && !device_->ShutDown()) {
        // Deliberately kept, with the opening's record: the device may still report them done.
        for (auto& entry : pendingHeaders_)
            static_cast<void>(entry.second.release());
        static_cast<void>(device_.release());
    } else {
        // Headers whose MOM_DONE is still queued would otherwise be lost with the window.
        pendingHeaders_.clear();
    }
    DeallocateHWnd(Handle);
}

std::string TMidiOutput::midioutErrorString(MMRESULT WError) const { return MidiErrorString(midiOutGetErrorText, WError); }

void TMidiOutput::RaiseError(MMRESULT code) const { throw EmidioutputError(midioutErrorString(code)); }

void TMidiOutput::SetDeviceID(std::int16_t DeviceID)
{
    if (FState == mosOpen)
        throw EmidioutputError(TranslatedText("MidiComponents", "Change to DeviceID while device was open"));
    const auto count = static_cast<int>(midiOutGetNumDevs());
    if (DeviceID >= count)
        DeviceID = static_cast<std::int16_t>(count);
    FDeviceID = DeviceID;
    MIDIOUTCAPS midioutCaps{};
    FError = static_cast<std::uint16_t>(midiOutGetDevCaps(InterfaceNumber(DeviceID), &midioutCaps, sizeof midioutCaps));
    if (FError != 0)
        RaiseError(FError);
    FProductName = midioutCaps.szPname;
    FDriverVersion = midioutCaps.vDriverVersion;
    FTechnology = midioutCaps.wTechnology;
    FVoices = midioutCaps.wVoices;
    FNotes = midioutCaps.wNotes;
    FChannelMask = midioutCaps.wChannelMask;
    FSupport = midioutCaps.dwSupport;
}

void TMidiOutput::SetProductName(const std::string& NewProductName)
{
    if (FState == mosOpen)
        throw EmidioutputError(TranslatedText("MidiComponents", "Change to ProductName while device was open"));
    // From the mapper (−1) up; with no device only the mapper is looked at.
    const auto count = static_cast<int>(midiOutGetNumDevs());
    const TDeviceSearch search = FindDeviceByName(NewProductName, -1, count - 1, midiOutGetDevCaps);
    FError = static_cast<std::uint16_t>(search.Error);
    if (FError != 0)
        RaiseError(FError);
    if (search.Found) {
        FProductName = NewProductName;
        SetDeviceID(static_cast<std::int16_t>(search.DeviceID));
        return;
    }
    FProductName = search.LastName;
    FDeviceID = static_cast<std::int16_t>(count);
}

void TMidiOutput::Open()
{
    // Opening an open device again would bind a second device to the same record.
    if (FState == mosOpen)
        return;
    TMidiOpeningSettings settings;
    settings.DeviceID = InterfaceNumber(FDeviceID);
    settings.Window = Handle;
    MMRESULT result = FError;  // kept when nothing could be tried
    if (OpenAfresh(device_, settings, result))
        FState = mosOpen;
    FError = static_cast<std::uint16_t>(result);
}

void TMidiOutput::Close()
{
    if (FState == mosOpen) {
        FError = static_cast<std::uint16_t>(device_->Close());
        if (FError != 0)
            RaiseError(FError);  // the device stays with its record until it closes
        device_.reset();
    }
    FState = mosClosed;
}

void TMidiOutput::Reset()
{
    if (FState != mosOpen)
        return;
    FError = static_cast<std::uint16_t>(midiOutReset(device_->Handle()));
    if (FError != 0)
        RaiseError(FError);
}

std::uint64_t TMidiOutput::CutOffSysexMessages() const
{
    return DeviceCount(device_ != nullptr, MIDIHandle(), midiOutGetCutOffMessages);
}

std::uint64_t TMidiOutput::DroppedSysexMessages() const
{
    return DeviceCount(device_ != nullptr, MIDIHandle(), midiOutGetDroppedMessages);
}

void TMidiOutput::PutShort(std::uint8_t MidiMessage, std::uint8_t Data1, std::uint8_t Data2)
{
    SendShort(MidiMessage, Data1, Data2, std::nullopt);
}

void TMidiOutput::SendShort(std::uint8_t MidiMessage, std::uint8_t Data1, std::uint8_t Data2,
                            std::optional<std::uint32_t> stamp)
{
    const DWORD thisMsg = DWORD{MidiMessage} | DWORD{Data1} << 8 | DWORD{Data2} << 16;
    FError = static_cast<std::uint16_t>(stamp ? midiOutShortMsgStamped(MIDIHandle(), thisMsg, *stamp)
                                              : midiOutShortMsg(MIDIHandle(), thisMsg));
    if (FError != 0)
        RaiseError(FError);
}

void TMidiOutput::PutLong(const void* SysexPointer, std::uint16_t msgLength)
{
    SendLong(SysexPointer, msgLength, std::nullopt);
}

void TMidiOutput::SendLong(const void* SysexPointer, std::uint16_t msgLength, std::optional<std::uint32_t> stamp)
{
    std::unique_ptr<TMyMidiHdr> MyMidiHdr;
    try {
        MyMidiHdr = std::make_unique<TMyMidiHdr>(msgLength);
    } catch (const EMidiBufferAllocError&) {
        FError = MMSYSERR_NOMEM;
        RaiseError(FError);
    }
    if (msgLength > 0)
        std::memcpy(MyMidiHdr->sysexPointer, SysexPointer, msgLength);
    const auto key = reinterpret_cast<DWORD_PTR>(MyMidiHdr.get());
    if (MyMidiHdr->hdrPointer)
        MyMidiHdr->hdrPointer->dwUser = key;
    const PMidiHdr header = MyMidiHdr->hdrPointer;
    FError = static_cast<std::uint16_t>(midiOutPrepareHeader(MIDIHandle(), header, HeaderSize));
    if (FError != 0)
        RaiseError(FError);  // the header is freed with MyMidiHdr
    // Kept before the send: the driver may report it done before midiOutLongMsg returns.
    pendingHeaders_.emplace(key, std::move(MyMidiHdr));
    FError = static_cast<std::uint16_t>(stamp ? midiOutLongMsgStamped(MIDIHandle(), header, HeaderSize, *stamp)
                                              : midiOutLongMsg(MIDIHandle(), header, HeaderSize));
    if (FError != 0) {
        // The send's own error is the one to report; the driver never took the header, so it is
        // freed whatever the unprepare says.
        midiOutUnprepareHeader(MIDIHandle(), header, HeaderSize);
        pendingHeaders_.erase(key);
        RaiseError(FError);
    }
}

void TMidiOutput::PutMidiEvent(const TMidiEvent& theEvent)
{
    if (FState != mosOpen)
        throw EmidioutputError(TranslatedText("MidiComponents", "MIDI Output device not open"));
    // An event answers the input it came from: it carries that input's time stamp along.
    if (theEvent.Sysex)
        SendLong(theEvent.Sysex.get(), theEvent.SysexLength, theEvent.Time);
    else
        SendShort(theEvent.MidiMessage, theEvent.Data1, theEvent.Data2, theEvent.Time);
}

void TMidiOutput::FinishHeader(PMidiHdr thisHdr)
{
    const auto it = pendingHeaders_.find(thisHdr->dwUser);
    if (it == pendingHeaders_.end())
        return;  // not one of ours
    // Done means the driver has given the header back: it is freed whatever the unprepare says,
    // and a report handler has no one to tell of a failure.
    midiOutUnprepareHeader(MIDIHandle(), thisHdr, HeaderSize);
    pendingHeaders_.erase(it);
    if (FOnMIDIOutput)
        FOnMIDIOutput(this);
}

void TMidiOutput::MidiOutput(TMessage& Message)
{
    if (Message.Msg == MOM_DONE)
        FinishHeader(reinterpret_cast<PMidiHdr>(Message.LParam));
}
