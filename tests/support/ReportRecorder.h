/*
 * Collects the reports passed to a driver callback under a mutex, so that one thread can record
 * while another takes them in batches.
 */
#pragma once
// A driver callback that records every report it is given, for tests of the MIDI interface.

#include "platform/midi/MidiTypes.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct Report {
    std::uint32_t msg;
    DWORD_PTR param1;
    DWORD_PTR param2;
    bool operator==(const Report&) const = default;
};

class ReportRecorder {
public:
    // Static, so that its address fits a plain function pointer; the recorder comes back through
    // instance, which must be the Instance() value of an object still alive.
    static void Callback(HMIDI, std::uint32_t msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
    {
        auto* self = reinterpret_cast<ReportRecorder*>(instance);
        std::lock_guard lock(self->mutex_);
        self->reports_.push_back({msg, param1, param2});
        self->lastThread_ = std::this_thread::get_id();
    }
    DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
    DWORD_PTR Function() { return reinterpret_cast<DWORD_PTR>(&Callback); }

    std::vector<Report> Take()
    {
        std::lock_guard lock(mutex_);
        // Swapping in an empty list under the lock puts each report in exactly one batch.
        return std::exchange(reports_, {});
    }
    std::vector<std::uint32_t> TakeKinds()
    {
        std::vector<std::uint32_t> kinds;
        // Take() does the locking, as mutex_ is not recursive, and empties the record here too.
        for (const Report& r : Take())
            kinds.push_back(r.msg);
        return kinds;
    }

    // The thread the last report came on.
    std::thread::id LastThread()
    {
        std::lock_guard lock(mutex_);
        return lastThread_;
    }

private:
    std::thread::id lastThread_;
    std::mutex mutex_;
    std::vector<Report> reports_;
};
