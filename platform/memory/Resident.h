#pragma once
// Memory a realtime thread will touch, made resident before it does: a first touch is a fault,
// which waits for the process's memory map while another thread may hold it.

#include <cstddef>

#include <sys/mman.h>
#include <unistd.h>

inline namespace keyshaper_platform {

// Locked where the system allows it (refused past RLIMIT_MEMLOCK: a wish, not a need), and
// written page by page all the same, so that an unlocked page is at least mapped rather than the
// shared zero page a first write would fault on. Only while no other thread uses the memory.
inline void KeepResident(void* memory, std::size_t size) noexcept
{
    static_cast<void>(::mlock(memory, size));
    const long page = ::sysconf(_SC_PAGESIZE);
    auto* bytes = static_cast<volatile unsigned char*>(memory);
    for (std::size_t at = 0; at < size; at += static_cast<std::size_t>(page > 0 ? page : 4096))
        bytes[at] = bytes[at];
}

} // namespace keyshaper_platform
