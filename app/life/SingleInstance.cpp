/*
 * Takes an exclusive lock on a file, without waiting, and keeps its descriptor for as long as the
 * object lives; an open descriptor is what holding the lock means. The constructor picks the
 * folder, opens the file, checks that it is a regular file of this user's, and only then locks it.
 * Each way of failing leaves the descriptor at -1, with either the other holder noted or a reason
 * stored for ProblemText.
 */
#include "app/life/SingleInstance.h"

#include "platform/files/FileCall.h"
#include "platform/sysutils/Messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that only this user can write: the lock in it cannot be made or taken by anyone else.
bool OnlyMine(const std::string& folder)
{
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the directory test. Mode 0755
    // passes; 0775 fails on the group's write bit.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string UsersRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/' && OnlyMine(runtime))
        return runtime;
    return {};
}

std::string PrivateRuntimeFolder(std::string& problem)
{
    if (std::string runtime = UsersRuntimeFolder(); !runtime.empty())
        return runtime;
    std::error_code ignored;
    const std::string folder = (std::filesystem::temp_directory_path(ignored) / ("keyshaper-" + std::to_string(::getuid()))).string();
    // A folder that exists already is accepted here and judged by OnlyMine below, since anyone may
    // have made that name in a shared temporary folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = FilledText(TranslatedText("SingleInstance", "cannot make the folder %1 for it: %2"), {folder, std::strerror(errno)});
        return {};
    }
    if (!OnlyMine(folder)) {
        problem = FilledText(TranslatedText("SingleInstance", "%1 is not a folder that only you can write (made by someone else, or a link)"),
                             {folder});
        return {};
    }
    return folder;
}

namespace {

// What stands where the lock file should be, when it is not a file of this user's: named as what it is.
std::string NotALockOfYours(const std::string& file, int error)
{
    // The caller's errno arrives by value, as lstat may change it. A regular file of the user's
    // own falls through to that error's text.
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return FilledText(TranslatedText("SingleInstance", "%1 is a link, not Keyshaper's lock file; remove it"), {file});
        if (info.st_uid != ::getuid())
            return FilledText(TranslatedText("SingleInstance", "%1 belongs to another user (uid %2), not to you; remove it"),
                              {file, std::to_string(info.st_uid)});
        if (!S_ISREG(info.st_mode))
            return FilledText(TranslatedText("SingleInstance", "%1 is not a file; remove it"), {file});
    }
    return FilledText(TranslatedText("SingleInstance", "cannot open %1: %2"), {file, std::strerror(error)});
}

} // namespace

SingleInstance::SingleInstance(const std::string& settingsFolder, const std::string& usersRuntimeFolder)
{
    const TFileCall call(settingsFolder, FileCallKind::Locking);
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Two spellings of one folder, through a link or .., must come to the same lock name.
    fs::path settings = fs::weakly_canonical(settingsFolder, ignored);
    if (settings.empty())
        settings = settingsFolder;
    const std::string perFolderName = "keyshaper-" + std::to_string(std::hash<std::string>{}(settings.string())) + ".lock";
    if (!usersRuntimeFolder.empty()) {
        lockFile_ = usersRuntimeFolder + "/" + perFolderName;
    } else {
        // A folder of the user's: no one else can make the lock's name first.
        fs::create_directories(settings, ignored);
        lockFile_ = (settings / "keyshaper.lock").string();
        // O_CLOEXEC keeps the lock from living on in a program started from this one; O_NOFOLLOW
        // makes a link in the file's place fail the open.
        fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // EACCES with a writable folder means the file itself is refused: no move to another
        // folder then, and the open below fails again and sets errno for the message.
        if (fd_ < 0 && (errno == EROFS || (errno == EACCES && ::access(settings.c_str(), W_OK) != 0))) {
            // A settings folder that cannot be written: the settings say so themselves later.
            const std::string folder = PrivateRuntimeFolder(problem_);
            if (folder.empty())
                return;
            lockFile_ = folder + "/" + perFolderName;
        }
    }
    if (fd_ < 0)
        fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        problem_ = NotALockOfYours(lockFile_, errno);
        return;
    }
    struct stat info {};
    // Asked of the descriptor, not the path, so the file checked is the one that gets locked.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        problem_ = NotALockOfYours(lockFile_, EPERM);
    } else if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // The descriptor stays open: closing it would give up the lock.
        return;
    } else if (errno == EWOULDBLOCK) {
        heldByAnother_ = true;
    } else {
        problem_ = FilledText(TranslatedText("SingleInstance", "cannot lock %1: %2"), {lockFile_, std::strerror(errno)});
    }
    ::close(fd_);
    fd_ = -1;
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with the descriptor; the file stays for the next program
}

std::string SingleInstance::HeldByAnotherText(const std::string& settingsFolder)
{
    return FilledText(TranslatedText("SingleInstance", "Keyshaper is already running on the settings in %1; this one "
                                                       "ends. (Another settings folder, through XDG_CONFIG_HOME, runs "
                                                       "a second Keyshaper beside it.)"),
                      {settingsFolder});
}

std::string SingleInstance::ProblemText() const
{
    return FilledText(
        TranslatedText("SingleInstance", "Keyshaper cannot take the lock that keeps a second one off these settings: %1"),
        {problem_});
}
