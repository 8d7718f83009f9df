// Preloaded into a program under test: the file named KS_TEST_EIO_FILE reads up to byte
// KS_TEST_EIO_AFTER, and every read past it fails with EIO, as reads from a failing disk or a
// dropped network mount do.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// How far the file may be read from where fd is (-1: any length, not the file).
long long Readable(int fd)
{
    const char* file = std::getenv("KS_TEST_EIO_FILE");
    const char* after = std::getenv("KS_TEST_EIO_AFTER");
    if (!file || !after)
        return -1;
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n <= 0)
        return -1;
    target[n] = '\0';
    if (std::strcmp(target, file) != 0)
        return -1;
    const long long left = std::atoll(after) - ::lseek(fd, 0, SEEK_CUR);
    return left > 0 ? left : 0;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using ReadFunction = ssize_t (*)(int, void*, size_t);
    static const auto real = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    const long long readable = Readable(fd);
    if (readable == 0) {
        errno = EIO;
        return -1;
    }
    if (readable > 0 && count > static_cast<size_t>(readable))
        count = static_cast<size_t>(readable);
    return real(fd, buffer, count);
}
