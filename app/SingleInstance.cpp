#include "app/SingleInstance.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The lock lives in the user's runtime folder (gone at log-out, so never stale across boots),
// named after the settings folder it guards.
std::string LockFileFor(const std::string& settingsFolder)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::path folder = fs::weakly_canonical(settingsFolder, ignored);
    if (folder.empty())
        folder = settingsFolder;
    const std::size_t key = std::hash<std::string>{}(folder.string());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path base = runtime && *runtime == '/' ? fs::path(runtime) : fs::temp_directory_path();
    return (base / ("keyshaper-" + std::to_string(::getuid()) + "-" + std::to_string(key) + ".lock")).string();
}

} // namespace

SingleInstance::SingleInstance(const std::string& settingsFolder) : lockFile_(LockFileFor(settingsFolder))
{
    fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with the descriptor; the file stays for the next program
}
