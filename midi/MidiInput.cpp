/*
 * Selects, opens and drains one MIDI input device. Open builds the device opening and Start sets
 * it delivering: messages land in its circular buffer, and posted window messages reach MidiInput,
 * which raises the events whose handlers can then read the buffer empty. FState gates reading and
 * notifications, and the device and its receive buffers cannot be reconfigured while it is
 * misOpen. device_ may outlive that state when a close fails. FError keeps the latest result code.
 */
#include "midi/MidiInput.h"

#include "midi/DeviceSupport.h"
#include "platform/midi/MidiApi.h"
#include "transport/Circbuf.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {
constexpr unsigned HeaderSize = sizeof(MIDIHDR);
} // namespace

TMidiInput::TMidiInput(TComponent* AOwner) : TComponent(AOwner)
{
    FState = misClosed;
    FSysexOnly = false;
    FNumdevs = static_cast<std::uint16_t>(midiInGetNumDevs());
    // Throws when there is no device. It runs before the window is allocated, since the destructor
    // would not run to release it.
    SetDeviceID(0);
    FCapacity = 1024;
    FSysexBufferSize = 10000;
    FSysexBufferCount = 16;
    Handle = AllocateHWnd([this](TMessage& message) { MidiInput(message); });
}

TMidiInput::~TMidiInput()
{
    // The device posts to the window, so it is shut down first; left to member destruction it
    // would go after the window.
    device_.reset();
    DeallocateHWnd(Handle);
}

std::string TMidiInput::MidiInErrorString(MMRESULT WError) const { return MidiErrorString(midiInGetErrorText, WError); }

void TMidiInput::RaiseError(MMRESULT code) const { throw EMidiInputError(MidiInErrorString(code)); }

void TMidiInput::SetDeviceID(std::uint16_t DeviceID)
{
    if (FState == misOpen)
        throw EMidiInputError(TranslatedText("MidiComponents", "Change to DeviceID while device was open"));
    const unsigned count = midiInGetNumDevs();
    // Clamped to one past the last device: with two devices, 7 becomes 2, which names none, so the
    // query below fails and throws.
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
        throw EMidiInputError(TranslatedText("MidiComponents", "Change to ProductName while device was open"));
    // With no device the search still looks at device 0, and fails there.
    const auto count = static_cast<std::uint16_t>(midiInGetNumDevs());
    // The subtraction is done in int, so no devices gives -1, raised to 0, and not 65535; three
    // devices give 0 to 2.
    const TDeviceSearch search = FindDeviceByName(NewProductName, 0, std::max(count - 1, 0), midiInGetDevCaps);
    FError = static_cast<std::uint16_t>(search.Error);
    if (FError != 0)
        RaiseError(FError);
    if (search.Found) {
        FProductName = NewProductName;
        // Queries the device again, which also fills in the driver version, FMID and FPID. Of two
        // devices with one name, the lower number wins.
        SetDeviceID(static_cast<std::uint16_t>(search.DeviceID));
        return;
    }
    // No device bears the name: a number without a device, so that a following Open fails.
    FProductName = search.LastName;
    FDeviceID = count;
}

void TMidiInput::Open()
{
    if (FState == misOpen)
        return;
    MMRESULT result = FError;  // kept when nothing could be tried
    // The settings go by position, buffer count before buffer size; both are 16-bit, so a swap
    // would compile.
    if (OpenAfresh(device_, {FDeviceID, Handle, FSysexOnly, FCapacity, FSysexBufferCount, FSysexBufferSize}, result))
        FState = misOpen;
    FError = static_cast<std::uint16_t>(result);
}

void TMidiInput::Start()
{
    if (FState != misOpen)
        return;
    FError = static_cast<std::uint16_t>(midiInStart(device_->Handle()));
    // A failed start leaves the device open, so Close is still needed.
    if (FError != 0)
        RaiseError(FError);
}

void TMidiInput::Close()
{
    if (FState != misOpen)
        return;
    FState = misClosed;  // every notification still on its way is ignored from here on
    FError = static_cast<std::uint16_t>(device_->Close());
    // With FState already misClosed, a second Close returns at once; the next Open or the
    // destructor shuts the leftover device down.
    if (FError != 0)
        RaiseError(FError);  // the device stays with its records until it closes
    device_.reset();
}

std::uint64_t TMidiInput::LostMessages() const
{
    // Asks for device_, not FState, so a device that failed to close is still counted.
    return DeviceCount(device_ != nullptr, MIDIHandle(), midiInGetLostMessages);
}

std::uint64_t TMidiInput::UndefinedBytes() const
{
    return DeviceCount(device_ != nullptr, MIDIHandle(), midiInGetUndefinedBytes);
}

std::uint64_t TMidiInput::Overruns() const
{
    return DeviceCount(device_ != nullptr, MIDIHandle(), midiInGetOverruns);
}

std::uint64_t TMidiInput::DroppedSysexBytes() const
{
    return DeviceCount(device_ != nullptr, MIDIHandle(), midiInGetDroppedBytes);
}

std::unique_ptr<TMidiEvent> TMidiInput::GetMidiEvent()
{
    TMidiEvent thisEvent;
    if (!ReadMidiEvent(thisEvent))
        return nullptr;
    return std::make_unique<TMidiEvent>(std::move(thisEvent));
}

bool TMidiInput::ReadMidiEvent(TMidiEvent& thisEvent)
{
    TMidiInputBufferItem thisItem{};
    if (FState != misOpen || !CircbufReadEvent(device_->Buffer(), &thisItem))
        return false;
    thisEvent.Time = thisItem.timestamp;
    if (!thisItem.sysex) {
        // The status is in the lowest byte: 0x403C90 gives 0x90, 0x3C and 0x40.
        thisEvent.MidiMessage = static_cast<std::uint8_t>(thisItem.data);
        thisEvent.Data1 = static_cast<std::uint8_t>(thisItem.data >> 8);
        thisEvent.Data2 = static_cast<std::uint8_t>(thisItem.data >> 16);
        thisEvent.SysexLength = 0;
        // The caller may reuse one event; a leftover Sysex would make TMidiOutput::PutMidiEvent
        // send it as a long message.
        thisEvent.Sysex.reset();
        CircbufRemoveEvent(device_->Buffer());
        return true;
    }
    const PMidiHdr header = thisItem.sysex;
    thisEvent.MidiMessage = 0xF0;
    thisEvent.Data1 = thisEvent.Data2 = 0;
    thisEvent.SysexLength = static_cast<std::uint16_t>(header->dwBytesRecorded);
    thisEvent.Sysex.reset();
    if (header->dwBytesRecorded > 0) {
        thisEvent.Sysex = std::make_unique<std::uint8_t[]>(thisEvent.SysexLength);
        // Copied, because the device may overwrite the buffer once it is handed back below.
        std::memcpy(thisEvent.Sysex.get(), header->lpData, thisEvent.SysexLength);
    }
    // The entry goes first: a buffer the device will not take back must not stay in front of
    // the notes behind it.
    CircbufRemoveEvent(device_->Buffer());
    // Straight back to the driver, so it lacks the buffer no longer than one drain.
    FError = static_cast<std::uint16_t>(midiInPrepareHeader(device_->Handle(), header, HeaderSize));
    if (FError == 0)
        FError = static_cast<std::uint16_t>(midiInAddBuffer(device_->Handle(), header, HeaderSize));
    if (FError != 0)
        FRefusedBuffers.fetch_add(1, std::memory_order_relaxed);
    // The event is already complete, so a refused buffer shows only in FError and the count.
    return true;
}

std::uint16_t TMidiInput::GetEventCount() const
{
    // misOpen is set only after a successful open, so device_ is not null here.
    return FState == misOpen ? CircbufEventCount(*device_->Buffer()) : 0;
}

void TMidiInput::SetSysexOnly(bool bSysexOnly)
{
    FSysexOnly = bSysexOnly;
    // May change while open: the callback library shares this record, hence the atomic store.
    // Otherwise the value waits for the next Open.
    if (device_ && device_->CtlInfo())
        std::atomic_ref(device_->CtlInfo()->SysexOnly).store(bSysexOnly, std::memory_order_relaxed);
}

void TMidiInput::SetSysexBufferSize(std::uint16_t BufferSize)
{
    if (FState == misOpen)
        throw EMidiInputError(TranslatedText("MidiComponents", "Change to SysexBufferSize while device was open"));
    FSysexBufferSize = BufferSize;
}

void TMidiInput::SetSysexBufferCount(std::uint16_t BufferCount)
{
    if (FState == misOpen)
        throw EMidiInputError(TranslatedText("MidiComponents", "Change to SysexBuffercount while device was open"));
    FSysexBufferCount = BufferCount;
}

void TMidiInput::MidiInput(TMessage& Message)
{
    if (Message.Msg == MIM_DATA) {
        // One handler call may drain several messages: if the first of three notifications empties
        // the buffer, the other two raise nothing.
        if (FOnMIDIInput && FState == misOpen && GetEventCount() > 0)
            FOnMIDIInput(this);
    } else if (Message.Msg == MIM_OVERFLOW) {
        if (FOnOverflow && FState == misOpen)
            FOnOverflow(this);
    }
}
