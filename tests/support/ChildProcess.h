#pragma once
// A program started by a test, with its output going to a file, stopped when the test is done.

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, std::string outputFile = "/dev/null")
        : output_(std::move(outputFile))
    {
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // A test thread may block signals (as the program's threads do): the child starts with
        // none blocked, as from a shell.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    bool Started() const { return pid_ > 0; }

    // Sends the signal and waits for the exit; the exit status, or -1.
    int Stop(int signal = SIGTERM)
    {
        if (pid_ <= 0)
            return status_;
        ::kill(pid_, signal);
        return Wait();
    }
    // Sends the signal without waiting; nothing once the program has ended (a pid of -1 would
    // reach every process).
    void Signal(int signal)
    {
        if (pid_ > 0)
            ::kill(pid_, signal);
    }
    int Wait()
    {
        if (pid_ <= 0)
            return status_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    // true once the program has ended by itself.
    bool Exited()
    {
        if (pid_ <= 0)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    int Pid() const { return pid_; }

    std::string Output() const
    {
        std::ifstream in(output_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string output_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// Polls until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
