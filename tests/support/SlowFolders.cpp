// Linked into a test program: opening a folder under KS_TEST_SLOW_FOLDER takes
// KS_TEST_SLOW_FOLDER_MS milliseconds, as a folder on a slow network mount does.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>

extern "C" DIR* opendir(const char* name)
{
    using OpendirFunction = DIR* (*)(const char*);
    static const auto real = reinterpret_cast<OpendirFunction>(::dlsym(RTLD_NEXT, "opendir"));
    const char* slow = std::getenv("KS_TEST_SLOW_FOLDER");
    const char* delay = std::getenv("KS_TEST_SLOW_FOLDER_MS");
    if (slow && *slow && delay && std::strncmp(name, slow, std::strlen(slow)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(delay)));
    return real(name);
}
