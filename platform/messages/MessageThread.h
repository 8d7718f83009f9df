#pragma once
// A thread of its own with a message loop that does nothing else: the windows made on it belong
// to it, and it dispatches their messages. Another thread hands it work with Call and waits for
// it; the thread itself never waits for anyone, and what its handlers throw is handed to the
// thread that made it, to be told there.

#include "platform/messages/PostedMessages.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include <sys/types.h>

inline namespace keyshaper_platform {

class TMessageThread {
public:
    // `name` names the thread for ps and debuggers (15 characters at most). `tell` hears each
    // error a handler threw, on the thread that makes this object, from its loop.
    TMessageThread(const char* name, std::function<void(const std::string&)> tell);
    // Ends the loop; messages still queued for its windows are dropped.
    ~TMessageThread();
    TMessageThread(const TMessageThread&) = delete;
    TMessageThread& operator=(const TMessageThread&) = delete;

    // Runs the work on the thread, between two of its messages, and returns when it is done; what
    // the work throws is thrown here. On the thread itself, the work runs at once.
    void Call(const std::function<void()>& work);

    bool OnThread() const noexcept;
    TMessageLoop Loop() const noexcept { return loop_; }
    // The thread's id for the scheduler (a Linux thread id).
    pid_t ThreadId() const noexcept { return threadId_.load(); }
    // Errors that could not wait to be told, the ring being full.
    std::uint64_t ErrorsNotTold() const noexcept { return errorsNotTold_.load(); }
    // On the maker's thread, once it has shown an error and others came meanwhile: those waiting
    // to be told, and those the full ring could not keep since the last call, are let go; their
    // number.
    std::uint64_t ForgetUntold() noexcept;

private:
    struct Work;
    void Run();
    void Keep(const char* error) noexcept;
    void TellKept();

    // Errors from the thread to its maker: a few fixed slots, one writer, one reader.
    static constexpr std::size_t ErrorSlots = 16;
    static constexpr std::size_t ErrorLength = 1024;
    std::array<std::array<char, ErrorLength>, ErrorSlots> errors_{};
    std::atomic<std::size_t> errorsWritten_{0};
    std::atomic<std::size_t> errorsRead_{0};
    std::atomic<std::uint64_t> errorsNotTold_{0};
    std::uint64_t notToldForgotten_ = 0;  // the maker's

    std::function<void(const std::string&)> tell_;
    TMessageLoop loop_;
    HWND maker_ = 0;   // in the maker's loop: errors waiting
    HWND worker_ = 0;  // in the thread's loop: work and the end
    std::atomic<pid_t> threadId_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

} // namespace keyshaper_platform
