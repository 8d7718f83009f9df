// The install script as four kinds of user meet it: one whom sudo lets in without a question, one
// whom it asks a password (at a terminal and without one), one whom it refuses apt-get, and one
// without sudo. sudo, apt-get, dpkg-query and id are stand-ins of the test's, so the script runs
// as an ordinary user would run it, whoever runs the test, and installs nothing.

#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

enum class Sudo { Allowed, AsksPassword, RefusesAptGet, None };

struct InstallCase {
    const char* name;
    Sudo sudo;
    bool terminal;
    bool installs;           // apt-get ran through sudo
    bool passwordAsked;
    const char* told;        // in what the script printed
};

void Executable(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// sudo as sudoers sets it up for the case. It keeps what it was asked in sudo.log, and the
// password it was given as a stamp, as sudo keeps its credentials for a while.
std::string SudoStandIn(Sudo sudo)
{
    const std::string rules = sudo == Sudo::AsksPassword  ? "needs_password=1; apt_get=1"
                              : sudo == Sudo::RefusesAptGet ? "needs_password=0; apt_get=0"
                                                            : "needs_password=0; apt_get=1";
    return "#!/bin/bash\n" + rules + R"(
here=$(dirname "$0")
echo "sudo $*" >>"$here/sudo.log"
[ -e "$here/authenticated" ] && needs_password=0
if [ "$1" = -v ]; then
  [ $needs_password = 1 ] || exit 0
  { exec 3</dev/tty; } 2>/dev/null || { echo "sudo: a terminal is required" >&2; exit 1; }
  echo "password asked" >>"$here/sudo.log"
  read -r -t 5 answer <&3 || true
  touch "$here/authenticated"; exit 0
fi
[ "$1" = -n ] || { echo "the script let sudo ask" >>"$here/sudo.log"; exit 1; }
shift
[ $needs_password = 1 ] && { echo "sudo: a password is required" >&2; exit 1; }
if [ "$1" = -l ]; then
  [ $apt_get = 1 ] && { echo /usr/bin/apt-get; exit 0; }
  exit 1
fi
[ "$1" = true ] && exit 0
[ $apt_get = 1 ] || { echo "Sorry, user player is not allowed to execute '$*' as root." >&2; exit 1; }
exec "$@"
)";
}

class InstallPackages : public testing::TestWithParam<InstallCase> {
protected:
    void SetUp() override
    {
        bin_ = folder_.path() / "bin";
        std::filesystem::create_directory(bin_);
        for (const char* tool : {"bash", "grep", "env", "cat", "dirname", "touch"}) {
            for (const char* dir : {"/usr/bin/", "/bin/"})
                if (std::filesystem::exists(std::string(dir) + tool)) {
                    std::filesystem::create_symlink(std::string(dir) + tool, bin_ / tool);
                    break;
                }
        }
        Executable(bin_ / "id", "#!/bin/bash\n[ \"$1\" = -un ] && echo player || echo 1000\n");
        Executable(bin_ / "dpkg-query", "#!/bin/bash\nexit 1\n");
        Executable(bin_ / "apt-get", "#!/bin/bash\necho \"apt-get $* as $(id -u)\" >>\"$(dirname \"$0\")/apt.log\"\n");
        if (GetParam().sudo != Sudo::None)
            Executable(bin_ / "sudo", SudoStandIn(GetParam().sudo));
    }

    // Runs the script for two packages (one named twice) at a terminal of its own, or in a
    // session without one; its exit status.
    int Run(bool terminal)
    {
        const std::string script = "/usr/bin/env -i PATH=" + bin_.string() + " HOME=" + folder_.path().string() +
                                   " /bin/bash " KS_INSTALL_SCRIPT " jackd2 fluidsynth jackd2";
        ChildProcess run(terminal ? std::vector<std::string>{"/usr/bin/script", "-qec", script, "/dev/null"}
                                  : std::vector<std::string>{"/usr/bin/setsid", "-w", "/bin/sh", "-c", script},
                         folder_.file("output"));
        const int status = run.Wait();
        output_ = run.Output();
        return status;
    }

    std::string Log(const char* name) const { return TempFolder::read((bin_ / name).string()); }

    TempFolder folder_;
    std::filesystem::path bin_;
    std::string output_;
};

TEST_P(InstallPackages, InstallsWhereSudoLetsAndOtherwisePrintsTheLines)
{
    const InstallCase& c = GetParam();
    const int status = Run(c.terminal);
    SCOPED_TRACE(output_ + "\nsudo was asked:\n" + Log("sudo.log"));
    EXPECT_NE(output_.find(c.told), std::string::npos);
    EXPECT_EQ(Log("sudo.log").find("the script let sudo ask"), std::string::npos);
    EXPECT_EQ(Log("sudo.log").find("password asked") != std::string::npos, c.passwordAsked);
    if (c.installs) {
        EXPECT_EQ(status, 0);
        EXPECT_NE(Log("apt.log").find("apt-get update -qq as"), std::string::npos);
        EXPECT_NE(Log("apt.log").find("install -y -qq --no-install-recommends jackd2 fluidsynth as"), std::string::npos);
    } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(Log("apt.log"), "");
        // The lines to run, each package once.
        EXPECT_NE(output_.find("  apt-get update"), std::string::npos);
        EXPECT_NE(output_.find("  apt-get install --no-install-recommends jackd2 fluidsynth"), std::string::npos);
        EXPECT_EQ(output_.find("fluidsynth jackd2"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfUser, InstallPackages,
    testing::Values(
        InstallCase{"SudoWithoutAQuestion", Sudo::Allowed, false, true, false, "Installing: jackd2 fluidsynth"},
        InstallCase{"SudoAsksAtATerminal", Sudo::AsksPassword, true, true, true, "sudo asks for your password"},
        InstallCase{"SudoWouldAskWithoutATerminal", Sudo::AsksPassword, false, false, false,
                    "there is no terminal to ask it on"},
        InstallCase{"SudoRefusesAptGet", Sudo::RefusesAptGet, false, false, false,
                    "sudo does not let player run apt-get"},
        InstallCase{"SudoRefusesAptGetAtATerminal", Sudo::RefusesAptGet, true, false, false,
                    "sudo does not let player run apt-get"},
        InstallCase{"NoSudo", Sudo::None, true, false, false, "sudo is not installed"}),
    [](const testing::TestParamInfo<InstallCase>& param) { return std::string(param.param.name); });

} // namespace
