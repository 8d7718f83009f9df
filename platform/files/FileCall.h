#pragma once
// A file call that may never return (a network or FUSE mount that stopped answering holds the
// caller in the kernel, where no signal reaches it) is noted while it runs, so that a thread that
// is not stuck can say what holds the program.

#include <optional>
#include <string>

inline namespace keyshaper_platform {

enum class FileCallKind { Reading, Listing, Writing, Locking };

class TFileCall {
public:
    TFileCall(std::string path, FileCallKind kind);
    ~TFileCall();
    TFileCall(const TFileCall&) = delete;
    TFileCall& operator=(const TFileCall&) = delete;

private:
    unsigned long id_;
};

struct FileCallInProgress {
    std::string path;
    FileCallKind kind;
};
// The oldest file call still running, if any.
std::optional<FileCallInProgress> OldestFileCall();

} // namespace keyshaper_platform
