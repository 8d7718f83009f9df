#include "platform/files/ReplaceFile.h"

#include "platform/files/FileCall.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Between the target's name and mkstemp's six characters.
constexpr std::string_view TemporaryMark = ".keyshaper-save-";

} // namespace

inline namespace keyshaper_platform {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Follows a chain of symbolic links to the file it names, which may not exist yet: a dangling
// link is saved through by creating its target, as editors do. A loop is refused.
std::error_code FollowLinks(std::filesystem::path& target)
{
    namespace fs = std::filesystem;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error))
            return {};
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            return error;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::error_code ReplaceFileAtomically(const std::string& path, std::string_view content, MissingFolder missingFolder)
{
    const TFileCall call(path, FileCallKind::Writing);
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code error = FollowLinks(target);
    if (error)
        return error;

    mode_t mode = NewFileMode();
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return std::make_error_code(std::errc::is_a_directory);
        // A FIFO or a device is no file to replace: renaming over /dev/null would be a disaster.
        if (!S_ISREG(existing.st_mode))
            return std::make_error_code(std::errc::invalid_argument);
        // Renaming over a read-only file would bypass its permission.
        if (::access(target.c_str(), W_OK) != 0)
            return LastError();
        mode = existing.st_mode & 07777;
    }

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (missingFolder == MissingFolder::Create) {
        fs::create_directories(folder, error);
        if (error)
            return error;
    }

    std::string hidden = ".";  // appended, not joined with +: GCC 12 warns falsely on the join
    hidden += target.filename().string();
    hidden += TemporaryMark;
    hidden += "XXXXXX";
    std::string temporary = (folder / hidden).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return LastError();
    error = ::fchmod(fd, mode) == 0 ? WriteAll(fd, content) : LastError();
    if (!error && ::fsync(fd) != 0)
        error = LastError();
    if (::close(fd) != 0 && !error)
        error = LastError();
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = LastError();
    if (error)
        ::unlink(temporary.c_str());
    return error;
}

bool IsReplacementTemporary(std::string_view fileName, std::string_view targetName)
{
    // "." + target + mark + six of mkstemp's letters and digits.
    const std::size_t head = 1 + targetName.size() + TemporaryMark.size();
    if (fileName.size() != head + 6 || fileName.front() != '.' || fileName.substr(1, targetName.size()) != targetName ||
        fileName.substr(1 + targetName.size(), TemporaryMark.size()) != TemporaryMark)
        return false;
    for (const char c : fileName.substr(head))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace keyshaper_platform
