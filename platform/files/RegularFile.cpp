/*
 * Opens a path for reading and keeps the descriptor only if it proves to be a regular file;
 * otherwise fd_ ends as -1 with the reason in error_, plus kind_ when the type was wrong.
 */
#include "platform/files/RegularFile.h"

#include "platform/sysutils/Messages.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline namespace keyshaper_platform {

namespace {

const char* KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return QT_TRANSLATE_NOOP("Platform", "a folder");
    if (S_ISFIFO(mode))
        return QT_TRANSLATE_NOOP("Platform", "a FIFO");
    if (S_ISSOCK(mode))
        return QT_TRANSLATE_NOOP("Platform", "a socket");
    return QT_TRANSLATE_NOOP("Platform", "a device");
}

} // namespace

RegularFileReader::RegularFileReader(const std::string& path) : call_(path, FileCallKind::Reading)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // read.
    if (::fstat(fd_, &info) != 0) {
        error_ = errno;
    } else if ((kind_ = KindOf(info.st_mode))) {
        error_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else {
        size_ = static_cast<long long>(info.st_size);
        return;
    }
    ::close(fd_);
    // Stops the destructor from closing the same number again.
    fd_ = -1;
}

RegularFileReader::~RegularFileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

const char* NotRegularFileKind(const std::string& path)
{
    struct stat info {};
    // A failed stat also gives nullptr, so nullptr alone does not prove a regular file.
    return ::stat(path.c_str(), &info) == 0 ? KindOf(info.st_mode) : nullptr;
}

} // namespace keyshaper_platform
