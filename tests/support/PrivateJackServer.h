#pragma once
// A JACK server of the test's own on the dummy driver, under a name no other run uses.

#include "ChildProcess.h"

#include <jack/jack.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sched.h>

// Whether this machine lets a process take realtime scheduling (root, or an rtprio limit).
inline bool RealtimeAllowed()
{
    sched_param param{};
    param.sched_priority = 1;
    if (::sched_setscheduler(0, SCHED_FIFO, &param) != 0)
        return false;
    param.sched_priority = 0;
    ::sched_setscheduler(0, SCHED_OTHER, &param);
    return true;
}

class PrivateJackServer {
public:
    // Preferred: realtime where the machine allows it, where late cycles are rare even when the
    // machine is busy; ordinary otherwise.
    enum class Scheduling { Preferred, Ordinary, Realtime };

    explicit PrivateJackServer(int period = 256, Scheduling scheduling = Scheduling::Preferred)
        : name_("keyshaper-test-" + std::to_string(::getpid())), log_("/tmp/" + name_ + ".log")
    {
        if (scheduling == Scheduling::Preferred)
            scheduling = RealtimeAllowed() ? Scheduling::Realtime : Scheduling::Ordinary;
        realtime_ = scheduling == Scheduling::Realtime;
        // Said in every test's output, so that a verdict names the server it was reached on.
        std::printf("[ JACK     ] private server %s: %s, %d frames a period\n", name_.c_str(),
                    realtime_ ? "realtime" : "not realtime (this machine allows no realtime scheduling)", period);
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::vector<std::string> command{"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p", std::to_string(period)};
        command.insert(command.begin() + 1, realtime_ ? "--realtime" : "--no-realtime");
        // A test that crashes or is killed takes its server with it: one left running holds a
        // place in JACK's table of servers, and a few of them keep every later one from starting.
        // (The test's main thread starts it, and lives as long as the process.)
        command.insert(command.begin(), {"setpriv", "--pdeathsig", "TERM"});
        server_ = std::make_unique<ChildProcess>(command, log_);
        jack_set_error_function([](const char*) {});
        running_ = server_->Started() && WaitUntil([] {
            jack_status_t status;
            jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status);
            if (!probe)
                return false;
            jack_client_close(probe);
            return true;
        });
    }
    ~PrivateJackServer() { Stop(); }

    bool Running() const { return running_; }
    bool Realtime() const { return realtime_; }
    const std::string& Name() const { return name_; }
    // Stops or continues the server (SIGSTOP, SIGCONT), as a server that no longer answers.
    void Signal(int signal)
    {
        if (server_)
            server_->Signal(signal);
    }
    std::string Log() const { return server_ ? server_->Output() : ""; }
    void Stop()
    {
        if (server_)
            server_->Stop();
        server_.reset();
        running_ = false;
        std::remove(log_.c_str());
        // What libjack's clients leave in /dev/shm for a server that has gone (its semaphores).
        std::error_code ignored;
        const std::string prefix = "jack_sem." + std::to_string(::getuid()) + "_" + name_ + "_";
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                std::filesystem::remove(entry.path(), ignored);
    }

private:
    std::string name_;
    std::string log_;
    std::unique_ptr<ChildProcess> server_;
    bool running_ = false;
    bool realtime_ = false;
};
