// Replacing a file atomically: what is kept of the old file, what is refused, what is left behind.
#include "TempFolder.h"
#include "platform/files/ReplaceFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits, so a regular file's 0100644 compares as 0644.
    return info.st_mode & 07777;
}

// Nothing but the named files: no temporary, hidden or not.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The iterator gives entries in no set order; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFile, NewFileGetsTheUmaskModeAndExistingOneKeepsItsMode)
{
    TempFolder folder;
    // Pins the umask, which belongs to the whole process, so that a new file's expected mode is
    // known: 0666 without 022 is 0644.
    const mode_t old = ::umask(022);
    const std::string path = folder.file("a.vel");
    // The result is an error code, which tests false on success.
    ASSERT_FALSE(ReplaceFileAtomically(path, "one"));
    EXPECT_EQ(ModeOf(path), 0644u);
    ::chmod(path.c_str(), 0600);
    // The mode is now 0600, which the umask alone would not give, so finding it again shows that
    // it was taken from the old file.
    ASSERT_FALSE(ReplaceFileAtomically(path, "two"));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(TempFolder::read(path), "two");
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"a.vel"});
    ::umask(old);
}

TEST(ReplaceFile, SymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    TempFolder folder;
    fs::create_directory(folder.file("real"));
    const std::string target = folder.write("real/Kshape.ini", "old");
    const std::string link = folder.file("Kshape.ini");
    fs::create_symlink(target, link);
    // A rename onto the link's own path would leave a plain file there and the target untouched;
    // the checks below tell the two apart.
    ASSERT_FALSE(ReplaceFileAtomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TempFolder::read(target), "new");
    EXPECT_EQ(Entries(folder.file("real")), std::vector<std::string>{"Kshape.ini"});
}

TEST(ReplaceFile, RefusalsLeaveTheOldFileAndNoTemporary)
{
    TempFolder folder;
    fs::create_directory(folder.file("folder"));
    EXPECT_EQ(ReplaceFileAtomically(folder.file("folder"), "x"), std::errc::is_a_directory);
    EXPECT_EQ(ReplaceFileAtomically(folder.file("missing/a.vel"), "x"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(folder.file("missing")));
    if (::geteuid() != 0) {  // root may write anything
        const std::string readOnly = folder.write("locked.vel", "kept");
        ::chmod(readOnly.c_str(), 0444);
        // A rename needs write permission on the folder only, so this refusal has to come from the
        // file's own mode.
        EXPECT_EQ(ReplaceFileAtomically(readOnly, "x"), std::errc::permission_denied);
        EXPECT_EQ(TempFolder::read(readOnly), "kept");
    }
    // Does nothing when the file was never written, as under root, so the listing below holds in
    // both cases.
    fs::remove(folder.file("locked.vel"));
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"folder"});
}

TEST(ReplaceFile, MissingFolderIsCreatedWhenAsked)
{
    TempFolder folder;
    const std::string path = folder.file("config/keyshaper/Kshape.ini");
    ASSERT_FALSE(ReplaceFileAtomically(path, "[a]\n", MissingFolder::Create));
    EXPECT_EQ(TempFolder::read(path), "[a]\n");
    // A folder that cannot be made is reported, not ignored.
    folder.write("plain", "");
    // "plain" is a regular file, so no folder can be made beneath it.
    EXPECT_TRUE(ReplaceFileAtomically(folder.file("plain/sub/Kshape.ini"), "x", MissingFolder::Create));
}

} // namespace
