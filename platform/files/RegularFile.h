#pragma once
// Opening a file that the program reads whole (a curve, the settings) so that nothing can make it
// wait: a FIFO, a device or a folder is refused before a byte is read.

#include "platform/files/FileCall.h"

#include <string>

inline namespace keyshaper_platform {

class RegularFileReader {
public:
    // Opens without blocking; a symbolic link to a regular file is followed.
    explicit RegularFileReader(const std::string& path);
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;
    ~RegularFileReader();

    // The open file, or -1: then Error() is the errno, or NotRegular() says what it is instead.
    int Fd() const { return fd_; }
    int Error() const { return error_; }
    // "a FIFO", "a folder", "a device", "a socket"; nullptr for a regular file or one not opened.
    const char* NotRegular() const { return kind_; }
    long long Size() const { return size_; }

private:
    TFileCall call_;  // while the file is open: it is being read
    int fd_ = -1;
    int error_ = 0;
    const char* kind_ = nullptr;
    long long size_ = 0;
};

// What a path that exists is, when it is not a regular file (or a link to one); nullptr otherwise.
const char* NotRegularFileKind(const std::string& path);

} // namespace keyshaper_platform
