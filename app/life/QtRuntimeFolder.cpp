#include "app/life/QtRuntimeFolder.h"

#include "app/life/ExitDeadline.h"

#include <cstdlib>
#include <filesystem>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A runtime folder Qt takes as it is: the user's own directory, open to no one else. Given any
// other, Qt makes one of its own in the temporary folder and leaves it there.
bool QtTakes(const char* folder)
{
    struct stat info {};
    return folder && *folder == '/' && ::lstat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

QtRuntimeFolder::QtRuntimeFolder()
{
    if (QtTakes(std::getenv("XDG_RUNTIME_DIR")))
        return;
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "keyshaper-runtime-XXXXXX").string();
    // mkdtemp makes it 0700 and never reuses what stands there: no one else's folder is taken.
    if (::mkdtemp(pattern.data()) == nullptr)
        return;  // Qt only warns
    made_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", made_.c_str(), 1);
    ExitDeadline::RemoveAtTheDeadline(made_);
}

QtRuntimeFolder::~QtRuntimeFolder()
{
    if (made_.empty())
        return;
    ExitDeadline::RemoveAtTheDeadline({});
    std::error_code ignored;
    std::filesystem::remove_all(made_, ignored);
}
