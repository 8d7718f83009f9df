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
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1); }
    std::string Path() const { return folder.file("keyshaper/Kshape.ini"); }

    const ScopedLanguage english{"C.UTF-8"};
    TempFolder folder;
};

TEST_F(IniFileTest, MissingFileKeyOrSectionGivesTheDefaultAndCreatesNothing)
{
    const TIniFile ini("Kshape.ini");
    EXPECT_EQ(ini.Path(), Path());
    EXPECT_EQ(ini.ReadString("midiport", "midiIn", "non"), "non");
    EXPECT_FALSE(std::filesystem::exists(folder.file("keyshaper")));
}

TEST_F(IniFileTest, ReadsIgnoringAsciiCaseAndOnlyMissingKeysDefault)
{
    std::filesystem::create_directories(folder.file("keyshaper"));
    folder.write("keyshaper/Kshape.ini",
                 "[MidiPort]\r\nMIDIIN = Keys 1 \r\nmidiOut=\r\n[mode]\r\nvelmode=Synth\r\n");
    const TIniFile ini("Kshape.ini");
    EXPECT_EQ(ini.ReadString("midiport", "midiIn", "non"), "Keys 1");
    EXPECT_EQ(ini.ReadString("midiport", "midiOut", "non"), "") << "present but empty is not missing";
    EXPECT_EQ(ini.ReadString("mode", "velmode", "piano"), "Synth");
    EXPECT_EQ(ini.ReadString("mode", "velfile", "sx-p20.vel"), "sx-p20.vel");
    EXPECT_EQ(ini.ReadString("midiport", "velmode", "x"), "x") << "keys belong to their section";
}

TEST_F(IniFileTest, LongValuesComeBackCutTo255)
{
    TIniFile ini("Kshape.ini");
    const std::string value(300, 'v');
    ini.WriteString("mode", "velfile", value);
    EXPECT_EQ(ini.ReadString("mode", "velfile", ""), value.substr(0, 255));
}

TEST_F(IniFileTest, WritesCreateReplaceAndKeepTheRest)
{
    TIniFile ini("Kshape.ini");
    ini.WriteString("midiport", "midiIn", "A");
    ini.WriteString("midiport", "midiOut", "B");
    ini.WriteString("mode", "velmode", "Piano");
    ini.WriteString("MIDIPORT", "MIDIIN", "C");
    EXPECT_EQ(TempFolder::read(Path()), "[midiport]\nMIDIIN=C\nmidiOut=B\n[mode]\nvelmode=Piano\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("keyshaper")), {}), 1)
        << "no temporary file stays behind";
}

TEST_F(IniFileTest, RefusedWritesNameTheFileAndChangeNothing)
{
    TIniFile ini("Kshape.ini");
    ini.WriteString("mode", "velmode", "Piano");
    for (const char* value : {"a\nb", "a\rb"}) {
        try {
            ini.WriteString("mode", "velfile", value);
            FAIL() << "a value with a line break was written";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message, "Cannot write to Kshape.ini");
        }
    }
    EXPECT_EQ(TempFolder::read(Path()), "[mode]\nvelmode=Piano\n");

    // A folder where the file should be: the write fails as a full disk or a bad path would.
    std::filesystem::remove(Path());
    std::filesystem::create_directories(Path());
    EXPECT_THROW(ini.WriteString("mode", "velmode", "Synth"), EIniFileException);
}

TEST_F(IniFileTest, StrayCarriageReturnsAreDroppedSoTheFileCanBeWrittenAgain)
{
    std::filesystem::create_directories(folder.file("keyshaper"));
    folder.write("keyshaper/Kshape.ini", "[mode]\r\r\nvelfile=soft.vel\r\r\n");
    TIniFile ini("Kshape.ini");
    EXPECT_EQ(ini.ReadString("mode", "velfile", ""), "soft.vel");
    EXPECT_NO_THROW(ini.WriteString("mode", "velfile", ini.ReadString("mode", "velfile", "")));
    EXPECT_EQ(TempFolder::read(Path()), "[mode]\nvelfile=soft.vel\n");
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
            EXPECT_EQ(e.Message.substr(0, expected.size()), expected) << e.Message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, IniFileNotAFile,
    testing::Values(NotAFileCase{"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "a FIFO, not a file"},
        NotAFileCase{"Device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
                     "a device, not a file"},
        NotAFileCase{"Huge", [](const std::string& p) { std::ofstream{p}.put(0); ::truncate(p.c_str(), 2LL << 30); },
                     "larger than 1 MB"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
