// Runs on the driver's delivery thread: it filters, copies one entry and posts one message.
// Nothing here allocates, locks, blocks or logs.
#include "transport/callback/MidiHandler.h"

#include "transport/SharedRecords.h"
#include "transport/callback/CircbufPut.h"

#include <atomic>

namespace {

constexpr DWORD_PTR ActiveSensing = 0xFE;
constexpr DWORD_PTR TimingClock = 0xF8;

void QueueMessage(const TMidiCtlInfo& info, std::uint32_t wMsg, DWORD_PTR dwParam1, DWORD_PTR dwParam2) noexcept
{
    // The whole parameter is compared, not its low byte, so 0xFE or 0xF8 with a higher bit set
    // would go on.
    if (dwParam1 == ActiveSensing || dwParam1 == TimingClock)
        return;
    const bool sysexOnly = std::atomic_ref(const_cast<std::uint8_t&>(info.SysexOnly)).load(std::memory_order_relaxed);
    // Long messages and long errors still pass here, because they carry a receive buffer the
    // consumer needs to see.
    if (wMsg == MIM_DATA && sysexOnly)
        return;
    if (!info.PBuffer)
        return;

    // One of data and sysex is filled below; the other stays 0 or nullptr, which tells the
    // consumer the kind.
    TMidiInputBufferItem entry{static_cast<std::uint32_t>(dwParam2), 0, nullptr};
    if (wMsg == MIM_DATA)
        entry.data = static_cast<std::uint32_t>(dwParam1);
    else
        entry.sysex = reinterpret_cast<PMidiHdr>(dwParam1);

    // The entry is stored before the post, so it is there when the window wakes. Sysex is
    // announced as MIM_DATA too.
    if (CircbufPutEvent(info.PBuffer, &entry))
        PostMessage(info.hWindow, MIM_DATA, 0, 0);
    else
        PostMessage(info.hWindow, MIM_OVERFLOW, 0, 0);
}

} // namespace

extern "C" void midiHandler(HMIDI /*hMidi*/, std::uint32_t wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                            DWORD_PTR dwParam2) noexcept
{
    const auto* info = reinterpret_cast<const TMidiCtlInfo*>(dwInstance);
    if (!info)
        return;
    switch (wMsg) {
    case MIM_DATA:
    case MIM_LONGDATA:
    case MIM_LONGERROR:
        QueueMessage(*info, wMsg, dwParam1, dwParam2);
        break;
    case MOM_DONE:
        // Bypasses the buffer, which an output record lacks; the parameter travels in the message
        // itself.
        PostMessage(info->hWindow, MOM_DONE, 0, static_cast<LPARAM>(dwParam1));
        break;
    default:
        break;
    }
}
