// Stands in for the C library's mmap in the test program, so that shared anonymous mappings
// (the memory service's blocks) can be refused; every other mapping passes straight through.
#include "SharedMemoryFaults.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/mman.h>

namespace {

std::atomic<int> sharedMappingsLeft{-1};

using MmapFunction = void* (*)(void*, std::size_t, int, int, int, off_t);

MmapFunction RealMmap()
{
    static const auto real = reinterpret_cast<MmapFunction>(::dlsym(RTLD_NEXT, "mmap"));
    return real;
}

} // namespace

void FailSharedMemoryAfter(int successes) { sharedMappingsLeft.store(successes); }

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    if ((flags & MAP_SHARED) && (flags & MAP_ANONYMOUS)) {
        int left = sharedMappingsLeft.load();
        while (left >= 0) {
            if (left == 0) {
                errno = ENOMEM;
                return MAP_FAILED;
            }
            if (sharedMappingsLeft.compare_exchange_weak(left, left - 1))
                break;
        }
    }
    return RealMmap()(address, length, protection, flags, fd, offset);
}
