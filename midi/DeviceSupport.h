#pragma once
// What the input and the output component do alike: the text for a result code, and the
// control record they share with the callback library.

#include "midi/DeviceOpening.h"
#include "transport/SharedRecords.h"

#include <cstdint>
#include <memory>
#include <string>

using MidiGetErrorText = MMRESULT (*)(MMRESULT wError, char* text, unsigned cchText);

// The interface's text for the code, or "Specified error number is out of range".
std::string MidiErrorString(MidiGetErrorText getErrorText, MMRESULT code);

// A zero-filled 512-byte shared locked block holding the record, its hMem filled in; nullptr
// when the memory cannot be had.
PMidiCtlInfo AllocateMidiCtlInfo();
// Releases the record, if there is one, and sets the pointer to nullptr.
void FreeMidiCtlInfo(PMidiCtlInfo& info);

// A device looked for by its name, from device `first` to `last` (-1 is the mapper): the first
// that bears it, or the last one looked at (and its name) when none does. An error fetching a
// device's capabilities stops the search with it.
struct TDeviceSearch {
    MMRESULT Error = 0;
    bool Found = false;
    int DeviceID = 0;
    std::string LastName;
};
template <class Caps>
TDeviceSearch FindDeviceByName(const std::string& wanted, int first, int last,
                               MMRESULT (*getCaps)(unsigned id, Caps* caps, unsigned cbCaps))
{
    TDeviceSearch search;
    for (int id = first;; ++id) {
        search.DeviceID = id;
        Caps caps{};
        search.Error = getCaps(static_cast<unsigned>(id), &caps, sizeof caps);
        if (search.Error != 0)
            return search;
        search.LastName = caps.szPname;
        if (search.LastName == wanted) {
            search.Found = true;
            return search;
        }
        if (id >= last)
            return search;
    }
}

// One of an open device's counts; a device that is not (or no longer) open counts nothing: its
// losses were told as it closed.
std::uint64_t DeviceCount(bool open, unsigned handle, MMRESULT (*read)(unsigned, std::uint64_t*));

// Opens the device anew with the settings. A device that failed to close still uses its records
// and is closed before anything new; when that fails too, nothing opens (false, the result 0).
// Without memory for the records nothing opens either. `opening` keeps a device that opened, or
// one that could not be closed after a failure.
template <MidiDirection Direction>
bool OpenAfresh(std::unique_ptr<TMidiDeviceOpening<Direction>>& opening, const TMidiOpeningSettings& settings,
                MMRESULT& result)
{
    if (opening && opening->IsOpen() && !opening->ShutDown())
        return false;
    opening = std::make_unique<TMidiDeviceOpening<Direction>>();
    try {
        result = opening->Open(settings);
    } catch (const EMidiBufferAllocError&) {
        opening.reset();
        return false;
    }
    if (result != 0 && !opening->IsOpen())
        opening.reset();
    return result == 0;
}
