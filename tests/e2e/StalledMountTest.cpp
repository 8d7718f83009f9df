// The real program with its settings folder on a mount that stops answering (a FUSE file system
// of the test's own, as a network mount that hangs): the kernel holds the thread that reads or
// writes there, where no signal reaches it. A signal must still get an answer within the bound:
// what did not finish, and which file on which mount the program waits for. The program ends
// once the mount answers again, and the settings on it are as they were.
#include "ChildProcess.h"
#include "ScopedLanguage.h"
#include "ScopedVariable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/mount.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* Python = "/usr/bin/python3";  // Debian's, which has python3-fusepy

bool Mounted(const fs::path& where)
{
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        if (field == where.string())
            return true;
    }
    return false;
}

std::string Read(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct StallCase {
    const char* name;
    const char* stalls;  // what the mount holds: "writes", or everything
    const char* stageLine;
    const char* waitingFor;
};

const StallCase StallCases[] = {
    {"DuringTheSettingsWrite", "writes", "the settings were not written within 2 seconds of the signal",
     "still waiting for the system to finish writing "},
    // The first look at the settings folder at start is for temporaries a killed save left.
    {"DuringStartUp", "everything", "start-up did not finish within 2 seconds of the signal",
     "still waiting for the system to finish listing "},
};

class StalledMount : public testing::TestWithParam<StallCase> {
protected:
    void SetUp() override
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "mounts a FUSE file system, and /dev/fuse cannot be opened here: load the module (modprobe "
                            "fuse) and let this user read and write it, or in a container start it "
                            "with the device (docker run --device /dev/fuse --cap-add SYS_ADMIN)";
        fs::create_directories(backing);
        fs::create_directories(settingsFolder);
        fs::create_directories(config.path() / "runtime");
        fs::permissions(config.path() / "runtime", fs::perms::owner_all);
        fileSystem = std::make_unique<ChildProcess>(
            std::vector<std::string>{Python, STALL_FS, backing.string(), settingsFolder.string(), stall.string()},
            config.file("stall_fs.txt"));
        ASSERT_TRUE(WaitUntil([&] { return Mounted(settingsFolder) || fileSystem->Exited(); })) << fileSystem->Output();
        ASSERT_TRUE(Mounted(settingsFolder)) << fileSystem->Output();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        runtime.emplace("XDG_RUNTIME_DIR", (config.path() / "runtime").string());
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("KEYSHAPER_MIDI", "virtual", 1);
    }
    void TearDown() override
    {
        fs::remove(stall);
        if (Mounted(settingsFolder))
            ::umount2(settingsFolder.c_str(), MNT_DETACH);
        if (fileSystem && !WaitUntil([&] { return fileSystem->Exited(); }))
            fileSystem->Stop(SIGKILL);
        runtime.reset();
    }

    const ScopedLanguage english{"C.UTF-8"};
    TempFolder config;
    const fs::path backing = config.path() / "backing";
    const fs::path settingsFolder = config.path() / "keyshaper";
    const fs::path stall = config.path() / "stall";
    std::unique_ptr<ChildProcess> fileSystem;
    std::optional<ScopedVariable> runtime;
};

TEST_P(StalledMount, ASignalIsAnsweredWithinTheBoundAndTheProgramEndsWhenTheMountAnswers)
{
    const std::string saved = "[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Piano\n";
    std::ofstream(backing / "Kshape.ini") << saved;
    std::ofstream(stall) << GetParam().stalls << "\n";
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find("no display") != std::string::npos; })) << tapbox.Output();

    const auto signalled = Clock::now();
    tapbox.Signal(SIGTERM);
    const std::string waiting = GetParam().waitingFor + settingsFolder.string();
    const std::string mount = " on " + settingsFolder.string() + " (fuse";
    const bool said = WaitUntil([&] { return tapbox.Output().find(mount) != std::string::npos; }, std::chrono::seconds(10));
    const auto took = Clock::now() - signalled;
    EXPECT_TRUE(said) << tapbox.Output();
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << "the bound is 2 seconds from the signal";
    EXPECT_NE(tapbox.Output().find(GetParam().stageLine), std::string::npos) << tapbox.Output();
    EXPECT_NE(tapbox.Output().find(waiting), std::string::npos) << tapbox.Output();

    // The mount answers again: the program ends at once, with the status of a way out cut short.
    fs::remove(stall);
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Exited(); }, std::chrono::seconds(10))) << tapbox.Output();
    EXPECT_EQ(tapbox.Wait(), 1) << tapbox.Output();
    EXPECT_EQ(Read(backing / "Kshape.ini"), saved);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledMount, testing::ValuesIn(StallCases),
                         [](const testing::TestParamInfo<StallCase>& stall) { return std::string(stall.param.name); });

} // namespace
