// Preloaded into a program under test: every fsync takes KS_TEST_FSYNC_DELAY_MS milliseconds, or
// never returns with "forever", as a write on a slow or dead network mount would.
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int fsync(int fd)
{
    using FsyncFunction = int (*)(int);
    static const auto real = reinterpret_cast<FsyncFunction>(::dlsym(RTLD_NEXT, "fsync"));
    if (const char* delay = std::getenv("KS_TEST_FSYNC_DELAY_MS")) {
        if (std::string_view(delay) == "forever")
            for (;;)
                ::pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(delay)));
    }
    return real(fd);
}
