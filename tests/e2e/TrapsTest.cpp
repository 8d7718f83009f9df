// The real program against files and servers that used to trap it: each run is started
// headless, given SIGTERM once it is up, and must end within a bound, leaving the disk as told.
#include "JackPeer.h"
#include "JackProbe.h"
#include "PrivateJackServer.h"
#include "ScopedLanguage.h"
#include "ScopedVariable.h"
#include "TempFolder.h"
#include "velocity/VelocityFile.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The line every start prints once its MIDI system is chosen (the Japanese cases print it too).
constexpr const char* MidiBackendLine = "keyshaper: MIDI ";

struct Outcome {
    int status = -1;
    bool ended = false;
    std::string output;
};

class Traps : public testing::Test {
public:
    void SetUp() override
    {
        fs::create_directories(Settings().parent_path());
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("KEYSHAPER_MIDI", "virtual", 1);
    }

    fs::path Settings() const { return config.path() / "keyshaper" / "Kshape.ini"; }

    const ScopedLanguage english{"C.UTF-8"};

    // Starts tapbox (through the shell when a prefix such as a ulimit is given), waits until it
    // is up, sends SIGTERM and waits for the end, killing it when the bound passes.
    Outcome StartAndTerminate(const std::string& shellPrefix = "")
    {
        std::vector<std::string> command{TAPBOX_PATH};
        if (!shellPrefix.empty())
            command = {"sh", "-c", shellPrefix + "; exec " + std::string(TAPBOX_PATH)};
        ChildProcess tapbox(command, config.file("tapbox.txt"));
        Outcome run;
        if (!WaitUntil([&] { return tapbox.Output().find(MidiBackendLine) != std::string::npos || tapbox.Exited(); },
                       std::chrono::seconds(20))) {
            run.output = "never came up: " + tapbox.Output();
            tapbox.Stop(SIGKILL);
            return run;
        }
        tapbox.Signal(SIGTERM);
        run.ended = WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(10));
        run.status = run.ended ? tapbox.Wait() : tapbox.Stop(SIGKILL);
        run.output = tapbox.Output();
        return run;
    }

    TempFolder config;
};

struct TrapCase {
    const char* name;
    std::function<void(Traps&)> prepare;
    int status;
    std::function<void(Traps&, const Outcome&)> check;
};

class TrapTable : public Traps, public testing::WithParamInterface<TrapCase> {};

TEST_P(TrapTable, EndsOnSigtermAndLeavesTheDiskAsTold)
{
    GetParam().prepare(*this);
    const Outcome run = StartAndTerminate();
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.status, GetParam().status) << run.output;
    GetParam().check(*this, run);
}

std::string Read(const fs::path& path) { return TempFolder::read(path.string()); }

// Sends the note until it comes back: the output counts as open a little after its wire shows.
bool NotesPass(JackPeer& peer, const JackPeer::Message& note)
{
    return WaitUntil(
        [&] {
            peer.Send({note});
            return WaitUntil([&] { return !peer.Received().empty(); }, std::chrono::milliseconds(100));
        },
        std::chrono::seconds(20));
}

void WriteSettings(Traps& t, const std::string& text) { std::ofstream(t.Settings(), std::ios::binary) << text; }

const TrapCase trapCases[] = {
    {"FolderAsSettingsFile", [](Traps& t) { fs::create_directory(t.Settings()); }, 1,
     [](Traps& t, const Outcome& run) {
         EXPECT_TRUE(fs::is_directory(t.Settings()));
         EXPECT_NE(run.output.find("is a folder, not a file"), std::string::npos) << run.output;
     }},
    {"StrayCarriageReturns",
     [](Traps& t) { WriteSettings(t, "[midiport]\r\r\nmidiIn=Virtual 1\r\r\nmidiOut=Virtual 2\r\r\n[mode]\r\r\nvelmode=Synth\r\r\n"); },
     0,
     [](Traps& t, const Outcome&) {
         EXPECT_EQ(Read(t.Settings()),
                   "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=sx-p20.vel\n");
     }},
    // What editors leave: every key is kept, nothing reset to none.
    {"ByteOrderMarkAndCrLf",
     [](Traps& t) { WriteSettings(t, "\xEF\xBB\xBF[midiport]\r\nmidiIn=Virtual 1\r\nmidiOut=Virtual 2\r\n[mode]\r\nvelmode=Synth\r\n"); },
     0,
     [](Traps& t, const Outcome&) {
         EXPECT_EQ(Read(t.Settings()),
                   "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=sx-p20.vel\n");
     }},
    {"CrOnlyLineEnds",
     [](Traps& t) { WriteSettings(t, "[midiport]\rmidiIn=Virtual 1\rmidiOut=Virtual 2\r[mode]\rvelmode=Synth\r"); }, 0,
     [](Traps& t, const Outcome&) {
         EXPECT_EQ(Read(t.Settings()),
                   "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=sx-p20.vel\n");
     }},
    {"DanglingLinkIsSavedThrough",
     [](Traps& t) { fs::create_symlink(t.config.path() / "mine.ini", t.Settings()); }, 0,
     [](Traps& t, const Outcome&) {
         EXPECT_TRUE(fs::is_symlink(t.Settings()));
         EXPECT_NE(Read(t.config.path() / "mine.ini").find("velmode=Piano"), std::string::npos);
     }},
    // Settings that cannot be read are told once (no second, wrong message about a curve), and
    // left as they are.
    {"LoopOfLinksIsRefusedAndLeftAlone",
     [](Traps& t) {
         fs::create_symlink(t.config.path() / "loop.ini", t.Settings());
         fs::create_symlink(t.Settings(), t.config.path() / "loop.ini");
     },
     1,
     [](Traps& t, const Outcome& run) {
         EXPECT_EQ(fs::read_symlink(t.Settings()), t.config.path() / "loop.ini");
         EXPECT_NE(run.output.find("Too many levels of symbolic links"), std::string::npos) << run.output;
         EXPECT_EQ(run.output.find("Cannot open velocity file ''"), std::string::npos) << run.output;
     }},
    {"FifoAsSettingsFile", [](Traps& t) { ::mkfifo(t.Settings().c_str(), 0644); }, 1,
     [](Traps& t, const Outcome&) { EXPECT_TRUE(fs::is_fifo(t.Settings())); }},
    {"DeviceAsSettingsFile", [](Traps& t) { fs::create_symlink("/dev/zero", t.Settings()); }, 1,
     [](Traps& t, const Outcome&) { EXPECT_EQ(fs::read_symlink(t.Settings()), "/dev/zero"); }},
    {"FifoAsCurve",
     [](Traps& t) {
         const std::string fifo = t.config.file("curve.fifo");
         ::mkfifo(fifo.c_str(), 0644);
         WriteSettings(t, "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Piano\nvelfile=" + fifo + "\n");
     },
     0,
     [](Traps& t, const Outcome& run) {
         EXPECT_NE(run.output.find("it is a FIFO, not a file"), std::string::npos) << run.output;
         EXPECT_NE(Read(t.Settings()).find("velfile=" + t.config.file("curve.fifo")), std::string::npos)
             << "the user's curve stays the choice";
     }},
    {"DevZeroAsCurve",
     [](Traps& t) { WriteSettings(t, "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelfile=/dev/zero\n"); }, 0,
     [](Traps& t, const Outcome&) {
         EXPECT_EQ(Read(t.Settings()), "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelfile=/dev/zero\nvelmode=Piano\n");
     }},
    {"SparseCurve",
     [](Traps& t) {
         const std::string sparse = t.config.file("sparse.vel");
         std::ofstream(sparse).put('\0');
         ::truncate(sparse.c_str(), 2LL << 30);
         WriteSettings(t, "[mode]\nvelfile=" + sparse + "\n");
     },
     0, [](Traps&, const Outcome& run) { EXPECT_NE(run.output.find("\\x00\\x00"), std::string::npos) << run.output; }},
    {"SymlinkedSettings",
     [](Traps& t) {
         fs::create_directory(t.config.file("dotfiles"));
         t.config.write("dotfiles/Kshape.ini", "[mode]\nvelmode=Synth\n");
         fs::create_symlink(t.config.file("dotfiles/Kshape.ini"), t.Settings());
     },
     0,
     [](Traps& t, const Outcome&) {
         EXPECT_TRUE(fs::is_symlink(t.Settings()));
         EXPECT_NE(Read(t.config.file("dotfiles/Kshape.ini")).find("velmode=Synth\nvelfile=sx-p20.vel"), std::string::npos);
     }},
    // The program's own temporaries from a save cut short go once they are a minute old; the
    // user's files beside the settings stay, whatever their names look like.
    {"StaleTemporariesGoAndTheUsersFilesStay",
     [](Traps& t) {
         for (const char* name : {".Kshape.ini.keyshaper-save-a1B2c3", "Kshape.ini.backup", ".Kshape.ini.backup",
                                  "Kshape.ini.202612", ".Kshape.ini.a1B2c3", ".Kshape.ini.keyshaper-save-a1B2"}) {
             const auto path = t.Settings().parent_path() / name;
             std::ofstream(path) << "half";
             fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
         }
     },
     0,
     [](Traps& t, const Outcome&) {
         std::set<std::string> names;
         for (const auto& entry : fs::directory_iterator(t.Settings().parent_path()))
             if (entry.path().filename() != "keyshaper.lock")  // the lock, without a runtime folder
                 names.insert(entry.path().filename().string());
         EXPECT_EQ(names, (std::set<std::string>{"Kshape.ini", "Kshape.ini.backup", ".Kshape.ini.backup", "Kshape.ini.202612",
                                                 ".Kshape.ini.a1B2c3", ".Kshape.ini.keyshaper-save-a1B2"}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrapTable, testing::ValuesIn(trapCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct CommandLineCase {
    std::vector<std::string> arguments;
    int status;
    std::string said;  // found in what it printed
};

TEST_F(Traps, CommandLineAnswersWithoutADisplayMidiOrSettings)
{
    ::setenv("KEYSHAPER_MIDI", "jack", 1);  // would wait for a server if it were started
    const CommandLineCase cases[] = {
        {{"--help"}, 0, "Usage: tapbox [--help | --version | --import FILE]"},
        {{"-h"}, 0, "KEYSHAPER_MIDI"},
        {{"--help"}, 0, "keyshaper/Kshape.ini"},
        {{"--version"}, 0, "tapbox (Keyshaper) 0.2\n"},
        {{"-V", "--frobnicate"}, 2, "tapbox: unknown option '--frobnicate'"},
        {{"--frobnicate"}, 2, "tapbox: unknown option '--frobnicate'"},
        {{"curve.vel"}, 2, "tapbox: unexpected argument 'curve.vel'"},
        {{"--frobnicate", "--help"}, 2, "Try 'tapbox --help'"},
    };
    fs::remove_all(config.path() / "keyshaper");
    for (const auto& c : cases) {
        std::vector<std::string> command{TAPBOX_PATH};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess tapbox(command, config.file("tapbox.txt"));
        ASSERT_TRUE(WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(20))) << c.arguments[0];
        EXPECT_EQ(tapbox.Wait(), c.status) << c.arguments[0];
        EXPECT_NE(tapbox.Output().find(c.said), std::string::npos) << tapbox.Output();
    }
    EXPECT_FALSE(fs::exists(config.path() / "keyshaper")) << "the settings were not touched";
}

// A point list found for a keyboard, turned into a curve file beside it that the program loads;
// nothing is overwritten, and a line that cannot be read is named.
TEST_F(Traps, TheCommandLineImportWritesACurveFileBesideIt)
{
    ::setenv("KEYSHAPER_MIDI", "jack", 1);  // would wait for a server if it were started
    const std::string found = config.write("p125.txt", "# Yamaha P-125, forum list\nVelocity = [0, 16, 48, 83, 127; 3, 29, 64, 96, 127]\n");
    const std::string bad = config.write("bad.txt", "Velocity = [0, 16, 48;\n3, 29]\n");
    fs::remove_all(config.path() / "keyshaper");
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TAPBOX_PATH);
        ChildProcess tapbox(arguments, config.file("tapbox.txt"));
        EXPECT_TRUE(WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(20)));
        return std::pair{tapbox.Wait(), tapbox.Output()};
    };
    const auto [status, said] = run({"--import", found});
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("wrote '" + config.file("p125.vel") + "'"), std::string::npos) << said;
    const TVelocityTable curve = LoadVelocityTable(config.file("p125.vel"));
    EXPECT_EQ(curve[0], 3);
    EXPECT_EQ(curve[48], 64);
    EXPECT_EQ(curve[127], 127);

    const std::string before = TempFolder::read(config.file("p125.vel"));
    const std::pair<std::vector<std::string>, std::pair<int, std::string>> refusals[] = {
        {{"--import", found}, {1, "exists: move it away"}},
        {{"--import=" + bad}, {1, "line 2: the velocities played have 3 points, the velocities they become 2"}},
        {{"--import", config.file("missing.txt")}, {1, "Cannot open"}},
        {{"--import", config.file("p125.vel")}, {1, "is a curve file already"}},
        {{"--import"}, {2, "--import needs the file to import"}},
    };
    for (const auto& [arguments, expected] : refusals) {
        const auto [refusedStatus, refusedSaid] = run(arguments);
        EXPECT_EQ(refusedStatus, expected.first) << arguments.back();
        EXPECT_NE(refusedSaid.find(expected.second), std::string::npos) << refusedSaid;
    }
    EXPECT_EQ(TempFolder::read(config.file("p125.vel")), before) << "nothing was overwritten";
    EXPECT_FALSE(fs::exists(config.file("bad.vel")));
    EXPECT_FALSE(fs::exists(config.path() / "keyshaper")) << "the settings were not touched";
}

TEST_F(Traps, WithoutADisplayTheFirstLineSaysHowItRunsAndEnds)
{
    // As on a small board a service starts: no runtime folder of the user's either.
    Outcome run;
    {
        const ScopedVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        run = StartAndTerminate();
    }
    ASSERT_TRUE(run.ended) << run.output;
    const std::string first = run.output.substr(0, run.output.find('\n'));
    EXPECT_NE(first.find("running without a window on the saved settings"), std::string::npos) << first;
    EXPECT_NE(first.find("Ctrl+C"), std::string::npos) << first;
    EXPECT_EQ(run.output.find("XDG_RUNTIME_DIR not set"), std::string::npos) << "Qt takes the program's own: " << run.output;
}

TEST_F(Traps, ADisplayThatCannotBeOpenedLeavesItRunningHeadless)
{
    ::unsetenv("QT_QPA_PLATFORM");
    const struct {
        const char* variable;
        const char* value;
    } displays[] = {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", "keyshaper-no-such-display"}};
    for (const auto& display : displays) {
        ::setenv(display.variable, display.value, 1);
        const Outcome run = StartAndTerminate();
        ::unsetenv(display.variable);
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.status, 0) << display.variable << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("keyshaper: the display ", 0), 0u) << "Keyshaper's line comes first\n" << run.output;
        EXPECT_NE(run.output.find("cannot be opened: running without a window on the saved settings"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("qt.qpa"), std::string::npos) << "Qt's lines about the display are left out\n"
                                                                << run.output;
        EXPECT_NE(Read(Settings()).find("velmode="), std::string::npos) << "it ended as it does with no display";
    }
}

// A platform named in QT_QPA_PLATFORM whose display is not there, or that does not exist at all:
// the program runs without a window, as it does with no display, instead of aborting.
TEST_F(Traps, APlatformWithoutItsDisplayLeavesItRunningHeadless)
{
    // eglfs and linuxfb abort when their device is missing: they are tried only where it is.
    if (::access("/dev/fb0", F_OK) == 0 || ::access("/dev/dri", F_OK) == 0)
        std::printf("[ NOTE     ] this machine has a frame buffer or DRM device: eglfs and linuxfb may open it\n");
    for (const char* platform : {"wayland", "xcb", "no-such-platform", "eglfs", "linuxfb"}) {
        if ((std::string(platform) == "eglfs" || std::string(platform) == "linuxfb") &&
            (::access("/dev/fb0", F_OK) == 0 || ::access("/dev/dri", F_OK) == 0))
            continue;
        ::setenv("QT_QPA_PLATFORM", platform, 1);
        const Outcome run = StartAndTerminate();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_TRUE(run.ended) << platform << "\n" << run.output;
        EXPECT_EQ(run.status, 0) << platform << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("keyshaper: no display: running without a window", 0), 0u) << run.output;
        EXPECT_NE(Read(Settings()).find("velmode="), std::string::npos) << platform;
    }
}

// What comes from outside (an argument, the backend asked for, a file name) reaches the terminal
// with its control characters escaped, C1 ones in UTF-8 too (U+009B is a terminal's CSI): it
// cannot retitle the terminal, clear it or move its cursor.
TEST_F(Traps, ControlCharactersNeverReachTheTerminalRaw)
{
    const std::string hostile = "\x1b]0;owned\x07\xc2\x9b" "2J";
    {
        ChildProcess tapbox({TAPBOX_PATH, hostile}, config.file("arguments.txt"));
        ASSERT_TRUE(WaitUntil([&] { return tapbox.Exited(); })) << tapbox.Output();
        EXPECT_EQ(tapbox.Wait(), 2);
        EXPECT_EQ(tapbox.Output().find('\x1b'), std::string::npos) << tapbox.Output();
        EXPECT_NE(tapbox.Output().find("\\x1b]0;owned\\x07\\u009b2J"), std::string::npos) << tapbox.Output();
    }
    ::setenv("KEYSHAPER_MIDI", hostile.c_str(), 1);
    WriteSettings(*this, "[mode]\nvelfile=" + config.file("no" + hostile + ".vel") + "\n");
    const Outcome run = StartAndTerminate();
    ::setenv("KEYSHAPER_MIDI", "virtual", 1);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x07'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\xc2\x9b"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("KEYSHAPER_MIDI=\\x1b]0;owned\\x07\\u009b2J"), std::string::npos) << run.output;

    // A curve file's line quoted in a refusal: a raw C1 byte is escaped as the others are.
    const std::string curve = config.write("raw.vel", "\x9b" "32 4A\r\n");
    WriteSettings(*this, "[mode]\nvelfile=" + curve + "\n");
    const Outcome refused = StartAndTerminate();
    ASSERT_TRUE(refused.ended) << refused.output;
    EXPECT_EQ(refused.output.find('\x9b'), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("\\x9b32 4A"), std::string::npos) << refused.output;
}

// A server name longer than JACK takes is refused before libjack sees it (which would crash).
TEST_F(Traps, AnOverlongJackServerNameIsRefusedNotACrash)
{
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    ::setenv("JACK_DEFAULT_SERVER", std::string(300, 's').c_str(), 1);
    const Outcome run = StartAndTerminate();
    ::unsetenv("JACK_DEFAULT_SERVER");
    ::setenv("KEYSHAPER_MIDI", "virtual", 1);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("JACK_DEFAULT_SERVER is 300 characters long; JACK takes server names of at most 255"),
              std::string::npos)
        << run.output;
}

TEST_F(Traps, FileSizeLimitIsAReportedWriteErrorNotAKill)
{
    // Settings larger than the limit of 2 blocks (1024 bytes), so that writing them back goes past
    // it; what the program prints stays below it.
    WriteSettings(*this, "[notes]\nabout=" + std::string(1500, 'x') + "\n[mode]\nvelmode=Synth\n");
    // The error names the file and the reason, in the user's language, with the full stop that
    // language writes.
    const struct {
        const char* locale;
        std::string error;
    } languages[] = {{"C.UTF-8", "Cannot write to " + Settings().string() + ": File too large."},
                     // The system's reason may come in Japanese too, where its catalogue is installed.
                     {"ja_JP.UTF-8", Settings().string() + " に書き込めません: "}};
    for (const auto& language : languages) {
        const ScopedLanguage chosen(language.locale);
        const Outcome run = StartAndTerminate("ulimit -f 2");
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(language.error), std::string::npos) << run.output;
    }
}

// A settings folder that cannot be written: a folder without write permission for a user, and,
// since root writes there anyway, a read-only mount of the folder for root.
TEST_F(Traps, ReadOnlySettingsFolderEndsWithAnError)
{
    const std::string folder = Settings().parent_path().string();
    const bool root = ::geteuid() == 0;
    if (root) {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "root here may not mount (" << std::strerror(errno)
                         << "), and only a read-only mount keeps root out of a folder";
        ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    } else {
        ::chmod(folder.c_str(), 0555);
    }
    // Without a runtime folder the lock falls back to /tmp for a folder that cannot hold it: to
    // a temporary one of the test's own, gone with it.
    const TempFolder temporary;
    Outcome run;
    {
        const ScopedVariable temporaries("TMPDIR", temporary.path().string());
        run = StartAndTerminate();
    }
    if (root)
        ::umount2(folder.c_str(), MNT_DETACH);
    else
        ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(root ? "Read-only file system" : "Permission denied"), std::string::npos) << run.output;
}

TEST_F(Traps, SighupEndsItLikeSigterm)
{
    WriteSettings(*this, "[mode]\nvelmode=Synth\n");
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find(MidiBackendLine) != std::string::npos; }));
    tapbox.Signal(SIGHUP);
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Exited(); }));
    EXPECT_EQ(tapbox.Wait(), 0);
    EXPECT_NE(Read(Settings()).find("velfile=sx-p20.vel"), std::string::npos) << "settings written on the way out";
}

// A signal while the start-up's error box is open (the saved curve cannot be read) closes the box
// and ends the program the orderly way: the settings written, status 0, well within the bound.
TEST_F(Traps, ASignalClosesTheStartUpErrorBoxAndEndsTheOrderlyWay)
{
    // A display of the test's own, so that the box really shows.
    const std::string display = ":" + std::to_string(100 + ::getpid() % 400);
    ChildProcess xvfb({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, config.file("xvfb.txt"));
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket) || xvfb.Exited(); })) << xvfb.Output();
    ASSERT_FALSE(xvfb.Exited()) << xvfb.Output();
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string bad = config.write("bad.vel", "1\r\n2\r\nthree\r\n");
    WriteSettings(*this, "[mode]\nvelmode=Piano\nvelfile=" + bad + "\n");
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    // The box is the only window with the program's title that is shown before the main window.
    const auto windows = [&] {
        ChildProcess list({"xwininfo", "-display", display, "-root", "-tree"}, config.file("windows.txt"));
        list.Wait();
        return list.Output();
    };
    const bool boxShown = WaitUntil([&] { return windows().find("\"Keyshaper\"") != std::string::npos || tapbox.Exited(); },
                                    std::chrono::seconds(20));
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(boxShown && !tapbox.Exited()) << tapbox.Output();
    const auto signalled = std::chrono::steady_clock::now();
    tapbox.Signal(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(10))) << tapbox.Output();
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(tapbox.Wait(), 0) << tapbox.Output();
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << "answered by the deadline, not by the box's end";
    EXPECT_EQ(tapbox.Output().find("ending anyway"), std::string::npos) << tapbox.Output();
    EXPECT_NE(Read(Settings()).find("velmode=Piano"), std::string::npos) << "settings written on the way out:\n"
                                                                         << Read(Settings());
}

// On a JACK server that stops answering, the settings are written and the program still ends.
TEST_F(Traps, StoppedJackServerCannotKeepItFromEnding)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    WriteSettings(*this, "[midiport]\nmidiIn=keyshaper:midi_in\nmidiOut=keyshaper:midi_out\n[mode]\nvelmode=Synth\n");
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([] { return KeyshaperWired(); }, std::chrono::seconds(20))) << tapbox.Output();
    server.Signal(SIGSTOP);
    tapbox.Signal(SIGTERM);
    const bool ended = WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(10));
    server.Signal(SIGCONT);
    ASSERT_TRUE(ended) << tapbox.Output();
    EXPECT_NE(tapbox.Output().find("did not let go of the devices within 2 seconds"), std::string::npos)
        << tapbox.Output();
    EXPECT_NE(Read(Settings()).find("midiIn=keyshaper:midi_in\nmidiOut=keyshaper:midi_out"), std::string::npos);
}

// A settings write that is slow, or never returns (a dead network mount): a signal still ends the
// program within 2 seconds of it, with status 1, saying so, and the file on disk as it was.
class StuckWrite : public Traps, public testing::WithParamInterface<const char*> {};

TEST_P(StuckWrite, CannotHoldASignalBackAndLeavesTheFileWhole)
{
    const std::string saved = "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=sx-p20.vel\n";
    WriteSettings(*this, saved);
    ::setenv("LD_PRELOAD", KS_SLOW_WRITES, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);  // the shim comes before the sanitizer
    ::setenv("KS_TEST_FSYNC_DELAY_MS", GetParam(), 1);
    // Without a runtime folder of the session's: the one made for Qt goes at the deadline too.
    const TempFolder temporary;
    std::optional<ScopedVariable> temporaries(std::in_place, "TMPDIR", temporary.path().string());
    std::optional<ScopedVariable> noRuntime(std::in_place, "XDG_RUNTIME_DIR", std::nullopt);
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    noRuntime.reset();
    temporaries.reset();
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("ASAN_OPTIONS");
    ::unsetenv("KS_TEST_FSYNC_DELAY_MS");
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find(MidiBackendLine) != std::string::npos; })) << tapbox.Output();
    const auto signalled = std::chrono::steady_clock::now();
    tapbox.Signal(SIGTERM);
    const bool ended = WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(20));
    const auto took = std::chrono::steady_clock::now() - signalled;
    ASSERT_TRUE(ended) << tapbox.Output();
    EXPECT_EQ(tapbox.Wait(), 1) << tapbox.Output();
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << "the bound is 2 seconds from the signal";
    EXPECT_NE(tapbox.Output().find("the settings were not written within 2 seconds of the signal"), std::string::npos)
        << tapbox.Output();
    EXPECT_EQ(Read(Settings()), saved);
    EXPECT_TRUE(fs::is_empty(temporary.path())) << "Qt's runtime folder made for the run is gone";
}

INSTANTIATE_TEST_SUITE_P(Delays, StuckWrite, testing::Values("3000", "5000", "forever"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param) == "forever" ? std::string("Forever")
                                                                          : "Ms" + std::string(param.param);
                         });

// Settings that cannot be read to their end (every read past byte 40 fails, as on a failing disk)
// are not taken as shorter settings: the program says which file and why, plays on the defaults,
// and at the end leaves the file as it was instead of writing the half it read over it.
TEST_F(Traps, SettingsThatFailToReadAreToldAndNeverWrittenOver)
{
    const std::string saved = "[midiport]\nmidiIn=kbd:out\nmidiOut=synth:in\n[mode]\nvelmode=Synth\nvelfile=/home/me/light.vel\n";
    WriteSettings(*this, saved);
    ::setenv("LD_PRELOAD", KS_FAILING_READS, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);  // the shim comes before the sanitizer
    ::setenv("KS_TEST_EIO_FILE", fs::canonical(Settings()).c_str(), 1);
    ::setenv("KS_TEST_EIO_AFTER", "40", 1);
    const Outcome run = StartAndTerminate();
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("ASAN_OPTIONS");
    ::unsetenv("KS_TEST_EIO_FILE");
    ::unsetenv("KS_TEST_EIO_AFTER");
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(Read(Settings()), saved) << "the half that was read was written over the settings";
    EXPECT_NE(run.output.find(Settings().string() + " cannot be read: " + std::strerror(EIO)), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("The settings were not saved, and their file is left as it was"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
}

// A start-up that cannot go on (a JACK server stopped before tapbox started) still answers a
// signal within its bound, says what did not finish, and leaves the settings as they were.
TEST_F(Traps, ASignalEndsAStartUpThatIsStuck)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    const std::string saved = "[midiport]\nmidiIn=keyboard:out\nmidiOut=synth:in\n[mode]\nvelmode=Synth\n";
    WriteSettings(*this, saved);
    server.Signal(SIGSTOP);
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find("no display") != std::string::npos; })) << tapbox.Output();
    const auto signalled = std::chrono::steady_clock::now();
    tapbox.Signal(SIGTERM);
    const bool ended = WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(10));
    const auto took = std::chrono::steady_clock::now() - signalled;
    server.Signal(SIGCONT);
    ASSERT_TRUE(ended) << tapbox.Output();
    EXPECT_EQ(tapbox.Wait(), 1);
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << "the bound is 2 seconds from the signal";
    EXPECT_NE(tapbox.Output().find("start-up did not finish within 2 seconds of the signal"), std::string::npos)
        << tapbox.Output();
    EXPECT_EQ(Read(Settings()), saved);
}

// A curve that fails at start-up on a real server: the saved devices are wired, notes pass as
// they are played, and the wiring is still saved at the end.
TEST_F(Traps, BadCurveAtStartOnJackLeavesNotesUnchangedAndTheWiringSaved)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    JackPeer peer("peer", 2);
    ASSERT_TRUE(peer.Ready());
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    const std::string bad = config.write("bad.vel", "1\r\n2\r\nthree\r\n");
    const std::string saved = "[midiport]\nmidiIn=peer:out\nmidiOut=peer:in\n[mode]\nvelmode=Synth\nvelfile=" + bad + "\n";
    WriteSettings(*this, saved);
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("peer:out", "peer:in"); }, std::chrono::seconds(20)))
        << tapbox.Output();
    ASSERT_TRUE(NotesPass(peer, {0xB0, 1, 0}));

    const std::vector<JackPeer::Message> notes{{0x90, 60, 1}, {0x90, 62, 64}, {0x90, 64, 127}, {0x80, 60, 0}};
    peer.Send(notes);
    const auto tail = [&] {
        const auto received = peer.Received();
        return received.size() < notes.size() ? received
                                              : std::vector<JackPeer::Message>(received.end() - 4, received.end());
    };
    EXPECT_TRUE(WaitUntil([&] { return tail() == notes; })) << "velocity in is velocity out";
    EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
    EXPECT_EQ(Read(Settings()), saved);
}

// The lock lives where only the user can write: the user's runtime folder, or else the settings
// folder itself. What someone else made in /tmp cannot stop the start; what stands in the lock's
// place in the settings folder is reported as what it is (never as "already running"), and the
// program ends.
struct LockFolderCase {
    const char* name;
    std::function<void(const fs::path& temporary, const fs::path& settings)> prepare;
    const char* said;  // nullptr: the program runs
    bool asAnotherUser = false;  // run as a bare uid through setpriv (root only)
};

class LockFolder : public Traps, public testing::WithParamInterface<LockFolderCase> {};

constexpr int SecondUser = 54321;

// The leak checker's options for a program the second user runs: the suppressions file the run
// names, copied beside that program, since the second user may not read it where it is.
std::string ReachableSuppressions(const fs::path& program);

// The checkout may sit where only its owner may look (/root is 0700): the second user runs a copy
// of the program, its libraries and its data, in a folder it may reach.
void CopyForTheSecondUser(const fs::path& program)
{
    const fs::path built = fs::path(TAPBOX_PATH).parent_path().parent_path();
    for (const char* part : {"bin/tapbox", "lib", "share/keyshaper"}) {
        fs::create_directories((program / part).parent_path());
        fs::copy(built / part, program / part, fs::copy_options::recursive);
    }
    for (const auto& entry : fs::recursive_directory_iterator(program))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::owner_all | fs::perms::others_exec
                                                             : fs::perms::others_read, fs::perm_options::add);
    fs::permissions(program, fs::perms::owner_all | fs::perms::others_exec);
}

// The command that runs that copy as the second user, with these variables set besides.
std::vector<std::string> AsTheSecondUser(const fs::path& program, const std::vector<std::string>& variables)
{
    std::vector<std::string> command{"setpriv", "--reuid=" + std::to_string(SecondUser),
                                     "--regid=" + std::to_string(SecondUser), "--clear-groups", "env"};
    command.insert(command.end(), variables.begin(), variables.end());
    command.insert(command.end(), {"LD_LIBRARY_PATH=" + (program / "lib").string(),
                                   "LSAN_OPTIONS=" + ReachableSuppressions(program), (program / "bin/tapbox").string()});
    return command;
}

void ExpectReachable(const std::vector<std::string>& command)
{
    ChildProcess probe({command[0], command[1], command[2], command[3], "test", "-x", command.back()});
    ASSERT_EQ(probe.Wait(), 0) << "the second user cannot reach " << command.back()
                               << ": every folder above it must let others pass (chmod o+x)";
}

std::string ReachableSuppressions(const fs::path& program)
{
    std::string options = ::getenv("LSAN_OPTIONS") ? ::getenv("LSAN_OPTIONS") : "";
    const std::string key = "suppressions=";
    const auto start = options.find(key);
    if (start == std::string::npos)
        return options;
    const auto end = std::min(options.find(':', start), options.size());
    const fs::path file = options.substr(start + key.size(), end - start - key.size());
    fs::copy_file(file, program / "lsan.supp", fs::copy_options::overwrite_existing);
    fs::permissions(program / "lsan.supp", fs::perms::others_read, fs::perm_options::add);
    return options.replace(start, end - start, key + (program / "lsan.supp").string());
}

TEST_P(LockFolder, IsOnlyTheUsers)
{
    TempFolder temporary;
    const ScopedVariable temporaries("TMPDIR", temporary.path().string());
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    std::vector<std::string> command{TAPBOX_PATH};
    TempFolder program;
    if (GetParam().asAnotherUser) {
        if (::getuid() != 0)
            GTEST_SKIP() << "runs tapbox as a second user, which only root may do: run ./test as root to run it";
        CopyForTheSecondUser(program.path());
        // The second user's own settings, in folders it can reach.
        for (const fs::path& reached : {temporary.path(), config.path()})
            fs::permissions(reached, fs::perms::owner_all | fs::perms::others_exec);
        for (const fs::path& mine : {Settings().parent_path(), temporary.path() / "home"}) {
            fs::create_directories(mine);
            ASSERT_EQ(::chown(mine.c_str(), SecondUser, SecondUser), 0) << mine;
        }
        command = AsTheSecondUser(program.path(), {"HOME=" + (temporary.path() / "home").string()});
        ASSERT_NO_FATAL_FAILURE(ExpectReachable(command));
    }
    GetParam().prepare(temporary.path(), Settings().parent_path());
    const auto listing = [&] {
        std::set<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(temporary.path()))
            found.insert(entry.path());
        return found;
    };
    const std::set<fs::path> before = listing();
    ChildProcess tapbox(command, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find(MidiBackendLine) != std::string::npos || tapbox.Exited(); }))
        << tapbox.Output();
    if (!GetParam().said) {
        EXPECT_FALSE(tapbox.Exited()) << tapbox.Output();
        EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
    } else {
        EXPECT_EQ(tapbox.Wait(), 1);
        EXPECT_NE(tapbox.Output().find(GetParam().said), std::string::npos) << tapbox.Output();
        EXPECT_EQ(tapbox.Output().find("already running"), std::string::npos) << tapbox.Output();
    }
    // Qt's runtime folder, made for the run when the session has none, goes with the program.
    EXPECT_EQ(listing(), before);
}

// Without HOME (env -i, a service) the settings go to the home the password database gives, and
// never to the folder the program was started in: in a folder anyone may write, someone else's
// .config/keyshaper/Kshape.ini, a link to a private file of the user's, is neither read nor
// written through, and no lock lands there. A user with no home is refused, saying so.
TEST_F(Traps, WithoutAHomeNothingGoesToTheCurrentFolder)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "runs tapbox as a second user without a home, which only root may do: run ./test as root to run it";
    TempFolder program, shared;
    CopyForTheSecondUser(program.path());
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    const fs::path privateFile = shared.path() / "private";
    std::ofstream(privateFile) << "the user's own\n";
    ASSERT_EQ(::chown(privateFile.c_str(), SecondUser, SecondUser), 0);
    fs::create_directories(shared.path() / ".config/keyshaper");
    fs::create_symlink(privateFile, shared.path() / ".config/keyshaper/Kshape.ini");
    const std::vector<std::string> asSecondUser =
        AsTheSecondUser(program.path(), {"-i", "PATH=/usr/bin:/bin", "KEYSHAPER_MIDI=virtual", "QT_QPA_PLATFORM=offscreen"});
    ASSERT_NO_FATAL_FAILURE(ExpectReachable(asSecondUser));
    std::vector<std::string> command{"sh", "-c", "cd '" + shared.path().string() + "' && exec \"$@\"", "sh"};
    command.insert(command.end(), asSecondUser.begin(), asSecondUser.end());
    ChildProcess tapbox(command, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(20))) << tapbox.Output();
    EXPECT_EQ(tapbox.Wait(), 1) << tapbox.Output();
    EXPECT_NE(tapbox.Output().find("tapbox: no home folder"), std::string::npos) << tapbox.Output();
    EXPECT_EQ(Read(privateFile.string()), "the user's own\n");
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(shared.path()))
        left.insert(entry.path().lexically_relative(shared.path()).string());
    EXPECT_EQ(left, (std::set<std::string>{"private", ".config", ".config/keyshaper", ".config/keyshaper/Kshape.ini"}));
}

const std::string PrivateName = "keyshaper-" + std::to_string(::getuid());

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFolder,
    testing::Values(
        LockFolderCase{"MadeForThePurpose", [](const fs::path&, const fs::path&) {}, nullptr},
        LockFolderCase{"RuntimeFolderOpenToAllIsPassedOver",
                       [](const fs::path& tmp, const fs::path&) {
                           fs::create_directories(tmp / "run");
                           fs::permissions(tmp / "run", fs::perms::all);
                           ::setenv("XDG_RUNTIME_DIR", (tmp / "run").c_str(), 1);
                       },
                       nullptr},
        LockFolderCase{"SomeonesLinkInTmpCannotStopIt",
                       [](const fs::path& tmp, const fs::path&) {
                           fs::create_directories(tmp / "elsewhere");
                           fs::create_symlink(tmp / "elsewhere", tmp / PrivateName);
                       },
                       nullptr},
        LockFolderCase{"SomeonesFolderInTmpCannotStopIt",
                       [](const fs::path& tmp, const fs::path&) {
                           fs::create_directories(tmp / PrivateName);
                           fs::permissions(tmp / PrivateName, fs::perms::all);
                       },
                       nullptr},
        LockFolderCase{"ALinkInTheLocksPlace",
                       [](const fs::path& tmp, const fs::path& settings) {
                           fs::create_directories(settings);
                           fs::create_symlink(tmp / "elsewhere.lock", settings / "keyshaper.lock");
                       },
                       "is a link, not Keyshaper's lock file"},
        LockFolderCase{"AnotherUsersFileInTheLocksPlace",
                       [](const fs::path&, const fs::path& settings) {
                           // Made by root, readable by none but root: the second user cannot open it.
                           std::ofstream(settings / "keyshaper.lock");
                           fs::permissions(settings / "keyshaper.lock", fs::perms::owner_read | fs::perms::owner_write);
                       },
                       "belongs to another user (uid 0), not to you", true}),
    [](const testing::TestParamInfo<LockFolderCase>& param) { return std::string(param.param.name); });

// One program per settings folder: a second on the same one says so and ends with status 1; one on
// another folder runs beside the first.
TEST_F(Traps, SecondProgramOnTheSameSettingsRefusesAnotherFolderRuns)
{
    ChildProcess first({TAPBOX_PATH}, config.file("first.txt"));
    ASSERT_TRUE(WaitUntil([&] { return first.Output().find(MidiBackendLine) != std::string::npos; })) << first.Output();

    ChildProcess second({TAPBOX_PATH}, config.file("second.txt"));
    ASSERT_TRUE(WaitUntil([&] { return second.Exited(); })) << second.Output();
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("Keyshaper is already running on the settings in"), std::string::npos)
        << second.Output();

    TempFolder otherConfig;
    ::setenv("XDG_CONFIG_HOME", otherConfig.path().c_str(), 1);
    ChildProcess other({TAPBOX_PATH}, config.file("other.txt"));
    ASSERT_TRUE(WaitUntil([&] { return other.Output().find(MidiBackendLine) != std::string::npos || other.Exited(); }))
        << other.Output();
    EXPECT_FALSE(other.Exited()) << other.Output();
    EXPECT_EQ(other.Stop(SIGTERM), 0);
    EXPECT_EQ(first.Stop(SIGTERM), 0);
}

// The saved devices are wired whenever their ports exist: a synth and keyboard started after the
// program, and the same client stopped and started again, are wired without touching the program.
TEST_F(Traps, ChosenPortsThatComeLaterOrComeBackAreWired)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    const std::string saved = "[midiport]\nmidiIn=peer:out\nmidiOut=peer:in\n[mode]\nvelmode=Synth\nvelfile=" +
                              config.write("linear.vel", [] {
                                  std::string text;
                                  for (int v = 0; v < 128; ++v)
                                      text += std::to_string(v) + "\r\n";
                                  return text;
                              }()) +
                              "\n";
    WriteSettings(*this, saved);
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find(MidiBackendLine) != std::string::npos; })) << tapbox.Output();

    for (int round = 0; round < 2; ++round) {
        JackPeer peer("peer", 2);
        ASSERT_TRUE(peer.Ready());
        ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("peer:out", "peer:in"); }, std::chrono::seconds(20)))
            << "round " << round << ": " << tapbox.Output();
        ASSERT_TRUE(NotesPass(peer, {0x90, 60, 100})) << "round " << round;
        EXPECT_EQ(peer.Received().front(), (JackPeer::Message{0x90, 60, 100}));
    }
    EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
    EXPECT_EQ(Read(Settings()), saved) << "the choice was kept all along";
}

// No server at the start with KEYSHAPER_MIDI=jack: the program waits for one, joins it when it
// comes and wires the saved devices; when the server dies and a new one starts, it joins again.
TEST_F(Traps, ServerStartedLaterOrAgainIsJoinedAndWired)
{
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    ::setenv("JACK_DEFAULT_SERVER", ("keyshaper-test-" + std::to_string(::getpid())).c_str(), 1);
    const std::string saved = "[midiport]\nmidiIn=peer:out\nmidiOut=peer:in\n[mode]\nvelmode=Synth\n";
    WriteSettings(*this, saved);
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find("(waiting for it)") != std::string::npos; }))
        << tapbox.Output();

    for (int round = 0; round < 2; ++round) {
        PrivateJackServer server;
        ASSERT_TRUE(server.Running()) << server.Log();
        JackPeer peer("peer", 2);
        ASSERT_TRUE(peer.Ready());
        ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("peer:out", "peer:in"); }, std::chrono::seconds(30)))
            << "round " << round << ": " << tapbox.Output();
        ASSERT_TRUE(NotesPass(peer, {0x90, 64, 90})) << "round " << round << ": " << tapbox.Output();
        EXPECT_FALSE(tapbox.Exited()) << tapbox.Output();
    }  // the server is stopped here, under the running program
    EXPECT_NE(tapbox.Output().find("the jack server is there: joined it"), std::string::npos) << tapbox.Output();
    EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
    EXPECT_NE(Read(Settings()).find("midiIn=peer:out\nmidiOut=peer:in"), std::string::npos);
}

} // namespace
