/*
 * Exercises TIniFile against real files: defaults, rewriting, line ends, links, things that are
 * not files, and grouped writes. The fixture points XDG_CONFIG_HOME at a temporary folder, so the
 * name Kshape.ini resolves to keyshaper/Kshape.ini inside it. A test puts content there directly
 * or through the class, then compares the bytes on disk or the text of the EIniFileException. Two
 * parameterized suites build on the same fixture and run one body over a table of cases.
 */
#include "ScopedLanguage.h"
#include "TempFolder.h"
#include "platform/profile/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniFileTest : public testing::Test {
protected:
    // Set before the test body runs, since each TIniFile is constructed there and takes its path
    // from this variable.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1); }
    std::string Path() const { return folder.file("keyshaper/Kshape.ini"); }

    // Some tests compare messages that carry the system's own error text, which depends on the
    // locale, so it is held fixed for the life of the fixture.
    const ScopedLanguage english{"C.UTF-8"};
    TempFolder folder;
};

TEST_F(IniFileTest, MissingFileKeyOrSectionGivesTheDefaultAndCreatesNothing)
{
    const TIniFile ini("Kshape.ini");
    EXPECT_EQ(ini.Path(), Path());
    EXPECT_EQ(ini.ReadString("midiport", "midiIn", "non"), "non");
    // Reading must not even make the settings folder.
    EXPECT_FALSE(std::filesystem::exists(folder.file("keyshaper")));
}

TEST_F(IniFileTest, ReadsIgnoringAsciiCaseAndOnlyMissingKeysDefault)
{
    std::filesystem::create_directories(folder.file("keyshaper"));
    // One file mixes CRLF ends, spaces around key and value, and names in other cases: "MIDIIN =
    // Keys 1 " has to come back as "Keys 1" when asked for as midiIn.
    folder.write("keyshaper/Kshape.ini",
                 "[MidiPort]\r\nMIDIIN = Keys 1 \r\nmidiOut=\r\n[mode]\r\nvelmode=Synth\r\n");
    const TIniFile ini("Kshape.ini");
    EXPECT_EQ(ini.ReadString("midiport", "midiIn", "non"), "Keys 1");
    EXPECT_EQ(ini.ReadString("midiport", "midiOut", "non"), "") << "present but empty is not missing";
    EXPECT_EQ(ini.ReadString("mode", "velmode", "piano"), "Synth");
    EXPECT_EQ(ini.ReadString("mode", "velfile", "sx-p20.vel"), "sx-p20.vel");
    EXPECT_EQ(ini.ReadString("midiport", "velmode", "x"), "x") << "keys belong to their section";
}

TEST_F(IniFileTest, LongValuesComeBackWholeAndTooLongOnesAreRefused)
{
    TIniFile ini("Kshape.ini");
    const std::string path = "/" + std::string(4095, 'p');  // as long as Linux takes a path
    ini.WriteString("mode", "velfile", path);
    EXPECT_EQ(ini.ReadString("mode", "velfile", ""), path);
    // The write takes this value; it is the read that refuses it. The bound therefore lies
    // somewhere from 4096, which passed above, to below 20000.
    ini.WriteString("mode", "velfile", std::string(20000, 'v'));
    try {
        ini.ReadString("mode", "velfile", "");
        // FAIL returns from the test without throwing an EIniFileException, so a missing exception
        // cannot be mistaken for the expected one in the catch.
        FAIL() << "a value past the bound was read";
    } catch (const EIniFileException& e) {
        EXPECT_NE(e.Message.find("velfile in [mode] is 20000 characters long"), std::string::npos) << e.Message;
    }
}

TEST_F(IniFileTest, WritesCreateReplaceAndKeepTheRest)
{
    TIniFile ini("Kshape.ini");
    ini.WriteString("midiport", "midiIn", "A");
    ini.WriteString("midiport", "midiOut", "B");
    ini.WriteString("mode", "velmode", "Piano");
    ini.WriteString("MIDIPORT", "MIDIIN", "C");
    // The fourth write matches the first without regard to case, so it replaces that line in
    // place: the key takes the new spelling MIDIIN, while the section header keeps the one it was
    // created with.
    EXPECT_EQ(TempFolder::read(Path()), "[midiport]\nMIDIIN=C\nmidiOut=B\n[mode]\nvelmode=Piano\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("keyshaper")), {}), 1)
        << "no temporary file stays behind";
}

TEST_F(IniFileTest, RefusedWritesNameTheFileAndChangeNothing)
{
    TIniFile ini("Kshape.ini");
    ini.WriteString("mode", "velmode", "Piano");
    // A lone CR is refused like LF because the reader also takes it as a line end, as the CrOnly
    // case below shows.
    for (const char* value : {"a\nb", "a\rb"}) {
        try {
            ini.WriteString("mode", "velfile", value);
            FAIL() << "a value with a line break was written";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message, "Cannot write to " + Path() + ": a line break in velfile would break the file");
        }
    }
    EXPECT_EQ(TempFolder::read(Path()), "[mode]\nvelmode=Piano\n");

    // A folder where the file should be: the write fails as a full disk or a bad path would.
    std::filesystem::remove(Path());
    // The file had to be removed first, as a directory cannot be created over it.
    std::filesystem::create_directories(Path());
    EXPECT_THROW(ini.WriteString("mode", "velmode", "Synth"), EIniFileException);
}

// Whatever an editor left: every key is read, and written back as one line each.
struct LineEndCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* content;
};

class IniFileLineEnds : public IniFileTest, public testing::WithParamInterface<LineEndCase> {};

TEST_P(IniFileLineEnds, ReadAsLinesAndWrittenBackWhole)
{
    std::filesystem::create_directories(folder.file("keyshaper"));
    folder.write("keyshaper/Kshape.ini", GetParam().content);
    TIniFile ini("Kshape.ini");
    EXPECT_EQ(ini.ReadString("midiport", "midiIn", ""), "Keyboard");
    EXPECT_EQ(ini.ReadString("mode", "velfile", ""), "soft.vel");
    // The value written is the one already there, yet the file is still written anew, which is
    // what brings all its lines to one form.
    EXPECT_NO_THROW(ini.WriteString("mode", "velfile", ini.ReadString("mode", "velfile", "")));
    // The same text is expected for each case: plain LF ends, no byte order mark, no blank lines
    // from stray CRs, and a final line end even where the input had none.
    EXPECT_EQ(TempFolder::read(Path()), "[midiport]\nmidiIn=Keyboard\n[mode]\nvelfile=soft.vel\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileLineEnds,
    testing::Values(LineEndCase{"Lf", "[midiport]\nmidiIn=Keyboard\n[mode]\nvelfile=soft.vel\n"},
                    LineEndCase{"CrLf", "[midiport]\r\nmidiIn=Keyboard\r\n[mode]\r\nvelfile=soft.vel\r\n"},
                    LineEndCase{"CrOnly", "[midiport]\rmidiIn=Keyboard\r[mode]\rvelfile=soft.vel\r"},
                    LineEndCase{"StrayCrs", "[midiport]\r\r\nmidiIn=Keyboard\r\r\n[mode]\r\r\nvelfile=soft.vel\r\r\n"},
                    LineEndCase{"ByteOrderMark", "\xEF\xBB\xBF[midiport]\r\nmidiIn=Keyboard\r\n[mode]\r\nvelfile=soft.vel"}),
    [](const testing::TestParamInfo<LineEndCase>& param) { return std::string(param.param.name); });

// A settings file that is a link: saved through a dangling one (its target made, as editors do),
// a loop refused with its reason and left as it is.
TEST_F(IniFileTest, LinksAreSavedThroughAndALoopIsRefused)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder.file("keyshaper"));
    // The link is made before its target's folder, and the target file itself is not created here,
    // so the link dangles until the write makes mine.ini.
    fs::create_symlink(folder.file("elsewhere/mine.ini"), Path());
    fs::create_directories(folder.file("elsewhere"));
    TIniFile ini("Kshape.ini");
    ini.WriteString("mode", "velmode", "Synth");
    EXPECT_TRUE(fs::is_symlink(Path()));
    EXPECT_EQ(TempFolder::read(folder.file("elsewhere/mine.ini")), "[mode]\nvelmode=Synth\n");

    // Removes the link itself, not the file it leads to.
    fs::remove(Path());
    fs::create_symlink(folder.file("keyshaper/loop.ini"), Path());
    // The two links now point at each other, so resolving either one never reaches a file.
    fs::create_symlink(Path(), folder.file("keyshaper/loop.ini"));
    for (const auto& use : std::initializer_list<std::function<void()>>{
             [&] { ini.ReadString("mode", "velmode", ""); }, [&] { ini.WriteString("mode", "velmode", "Piano"); }}) {
        try {
            use();
            FAIL() << "a loop of links was taken for a file";
        } catch (const EIniFileException& e) {
            // This is the system's text for ELOOP in the fixed locale.
            EXPECT_NE(e.Message.find("Too many levels of symbolic links"), std::string::npos) << e.Message;
        }
    }
    EXPECT_TRUE(fs::is_symlink(Path()));
    // The target is compared as well, since a refused write that had put a new link or file in
    // place would not be "left as it is".
    EXPECT_EQ(fs::read_symlink(Path()), folder.file("keyshaper/loop.ini"));
}

struct NotAFileCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* kind;
};

class IniFileNotAFile : public IniFileTest, public testing::WithParamInterface<NotAFileCase> {};

// Nothing that is not a regular file is read (so nothing can make the start-up wait) or replaced.
TEST_P(IniFileNotAFile, IsRefusedWithWhatItIs)
{
    // The makers create only the last path component, so its folder must be there first.
    std::filesystem::create_directories(folder.file("keyshaper"));
    GetParam().make(Path());
    TIniFile ini("Kshape.ini");
    const std::string expected = Path() + " is " + GetParam().kind;
    for (const auto& use : std::vector<std::function<void()>>{[&] { ini.ReadString("mode", "velfile", ""); },
                                                              [&] { ini.WriteString("mode", "velfile", "x"); }}) {
        try {
            use();
            FAIL() << "not refused";
        } catch (const EIniFileException& e) {
            // Only the beginning is compared, so the message may go on after naming the kind.
            EXPECT_EQ(e.Message.substr(0, expected.size()), expected) << e.Message;
        }
    }
}

// The device is reached through a link, so the kind is judged on what the link leads to. The huge
// file gets one byte and is then stretched to 2LL << 30 = 2147483648 bytes, which takes hardly any
// disk space because the rest is a hole; the LL is needed as the shift would overflow an int.
INSTANTIATE_TEST_SUITE_P(Kinds, IniFileNotAFile,
    testing::Values(NotAFileCase{"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "a FIFO, not a file"},
        NotAFileCase{"Device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
                     "a device, not a file"},
        NotAFileCase{"Huge", [](const std::string& p) { std::ofstream{p}.put(0); ::truncate(p.c_str(), 2LL << 30); },
                     "larger than 1 MB"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

namespace {

TEST_F(IniFileTest, SeveralKeysGoInOneWriteOrNoneDo)
{
    std::filesystem::create_directories(folder.file("keyshaper"));
    folder.write("keyshaper/Kshape.ini", "; kept\n[midiport]\nmidiIn=Old\n[other]\nx=1\n");
    TIniFile ini("Kshape.ini");
    struct stat before {};
    ASSERT_EQ(::stat(Path().c_str(), &before), 0);
    const TIniEntry entries[] = {{"midiport", "midiIn", "Keys"}, {"midiport", "midiOut", "Synth"}, {"mode", "velmode", "Piano"}};
    ini.WriteStrings(entries);
    // The new midiOut goes at the end of its existing section, ahead of [other], while the missing
    // [mode] is added at the end of the file. The comment line and the unrelated section survive.
    EXPECT_EQ(TempFolder::read(Path()), "; kept\n[midiport]\nmidiIn=Keys\nmidiOut=Synth\n[other]\nx=1\n[mode]\nvelmode=Piano\n");
    struct stat after {};
    ASSERT_EQ(::stat(Path().c_str(), &after), 0);
    // Writing in place would keep the inode number; a different one shows that a new file took the
    // old one's name, so a reader sees either the old content or the new.
    EXPECT_NE(after.st_ino, before.st_ino) << "one replace of the whole file";

    // One value that would break the file refuses the whole write.
    const TIniEntry broken[] = {{"midiport", "midiIn", "Other"}, {"mode", "velfile", "a\nb"}};
    EXPECT_THROW(ini.WriteStrings(broken), EIniFileException);
    // The first entry was valid on its own, but it must not be applied when a later one is
    // refused.
    EXPECT_EQ(ini.ReadString("midiport", "midiIn", ""), "Keys");
}

} // namespace
