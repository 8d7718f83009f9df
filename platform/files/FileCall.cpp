#include "platform/files/FileCall.h"

#include <map>
#include <mutex>

inline namespace keyshaper_platform {

namespace {

// Never taken on the delivery path: files are read and written by the window and MIDI threads.
struct FileCalls {
    std::mutex lock;
    unsigned long next = 0;
    std::map<unsigned long, FileCallInProgress> running;  // by when they began
};

FileCalls& Calls()
{
    static FileCalls calls;
    return calls;
}

} // namespace

TFileCall::TFileCall(std::string path, FileCallKind kind)
{
    FileCalls& calls = Calls();
    const std::lock_guard lock(calls.lock);
    id_ = calls.next++;
    calls.running.emplace(id_, FileCallInProgress{std::move(path), kind});
}

TFileCall::~TFileCall()
{
    FileCalls& calls = Calls();
    const std::lock_guard lock(calls.lock);
    calls.running.erase(id_);
}

std::optional<FileCallInProgress> OldestFileCall()
{
    FileCalls& calls = Calls();
    const std::lock_guard lock(calls.lock);
    if (calls.running.empty())
        return std::nullopt;
    return calls.running.begin()->second;
}

} // namespace keyshaper_platform
