#pragma once
// Everything written on stderr (fd 2) while it lives goes to a file of its own, read whole at any
// time: unlike capturing again for each look, no line written between two looks is lost.

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (std::FILE* file = std::tmpfile()) {
            file_ = ::dup(::fileno(file));
            std::fclose(file);
        }
        if (saved_ >= 0 && file_ >= 0)
            ::dup2(file_, STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (file_ >= 0)
            ::close(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // All that was written so far.
    std::string Text() const
    {
        std::fflush(stderr);
        struct stat info {};
        if (file_ < 0 || ::fstat(file_, &info) != 0)
            return {};
        std::string text(static_cast<std::size_t>(info.st_size), '\0');
        const ssize_t n = ::pread(file_, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return text;
    }

private:
    int saved_ = -1;
    int file_ = -1;
};
