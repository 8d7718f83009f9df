/*
 * Turns result codes into translated text, allocates and frees the control record, and reads
 * device counters with failures taken as zero.
 */
#include "midi/DeviceSupport.h"

#include "platform/sysutils/Messages.h"
#include "transport/SharedLockedMemory.h"

#include <array>

std::string MidiErrorString(MidiGetErrorText getErrorText, MMRESULT code)
{
    std::array<char, MAXERRORLENGTH> errorDesc{};
    if (getErrorText(code, errorDesc.data(), static_cast<unsigned>(errorDesc.size())) == 0)
        return TranslatedText("MidiSystem", errorDesc.data());  // the platform's English, as its catalogue has it
    return TranslatedText("MidiSystem", "Specified error number is out of range");
}

PMidiCtlInfo AllocateMidiCtlInfo()
{
    HGLOBAL hMem = 0;
    auto* info = static_cast<PMidiCtlInfo>(GlobalSharedLockedAlloc(MidiCtlInfoBlockSize, hMem));
    // The block carries its own memory handle, because freeing it later takes both the handle and
    // the address.
    if (info)
        info->hMem = hMem;
    return info;
}

void FreeMidiCtlInfo(PMidiCtlInfo& info)
{
    if (info)
        GlobalSharedLockedFree(info->hMem, info);
    info = nullptr;
}

std::uint64_t DeviceCount(bool open, unsigned handle, MMRESULT (*read)(unsigned, std::uint64_t*))
{
    std::uint64_t count = 0;
    // A failed read gives 0 even if it has already written something into count.
    if (open && read(handle, &count) != MMSYSERR_NOERROR)
        return 0;
    return count;
}
