// Linked into every test program: a case that runs far past its time says so and shows where each
// of its threads stands, instead of being killed by ctest with nothing to go on. Its output goes
// out line by line, so that what a killed case printed is not lost in a buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Below the ctest timeout of the slowest programs (300 s), above the longest case (about 40 s).
std::chrono::seconds Limit()
{
    if (const char* text = std::getenv("KS_TEST_STUCK_AFTER_S"))
        if (const long seconds = std::atol(text); seconds > 0)
            return std::chrono::seconds(seconds);
    return 240s;
}

// The stacks of every thread of this process, by gdb where it is installed.
void ShowStacks()
{
    // Lets a child attach where the kernel only lets a process trace its descendants.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(::getpid());
    const char* argv[] = {"gdb", "-batch", "-nx", "-p", pid.c_str(), "-ex", "thread apply all bt", nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "gdb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::printf("[ STUCK    ] no gdb to show the threads' stacks\n");
        return;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

class StuckTestWatch : public testing::EmptyTestEventListener {
public:
    StuckTestWatch() : limit_(Limit()), watcher_([this] { Watch(); }) {}
    ~StuckTestWatch() override
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }

    void OnTestStart(const testing::TestInfo& test) override
    {
        {
            std::lock_guard lock(mutex_);
            name_ = std::string(test.test_suite_name()) + "." + test.name();
            started_ = std::chrono::steady_clock::now();
            running_ = true;
        }
        changed_.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            if (!running_) {
                changed_.wait(lock);
                continue;
            }
            const auto started = started_;
            if (changed_.wait_until(lock, started + limit_, [&] { return ending_ || !running_ || started_ != started; }))
                continue;
            std::printf("[ STUCK    ] %s has run for %lld s; the stacks of its threads:\n", name_.c_str(),
                        static_cast<long long>(limit_.count()));
            std::fflush(stdout);
            lock.unlock();
            ShowStacks();
            std::fflush(stdout);
            std::abort();
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string name_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false;
    bool ending_ = false;
    std::thread watcher_;  // last: starts once the rest is in place
};

const bool Registered = [] {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testing::UnitTest::GetInstance()->listeners().Append(new StuckTestWatch);  // gtest owns its listeners
    return true;
}();

} // namespace
