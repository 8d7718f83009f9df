#pragma once
// A thread of its own with a message loop that does nothing else: the windows made on it belong
// to it, and it dispatches their messages. Another thread hands it work with Call and waits for
// it; the thread itself never waits for anyone, and what its handlers throw is handed to the
// thread that made it, to be told there.

#include "platform/messages/PostedMessages.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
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
    // Ends the loop (Stop) once every call made meanwhile has returned.
    ~TMessageThread();
    TMessageThread(const TMessageThread&) = delete;
    TMessageThread& operator=(const TMessageThread&) = delete;

    // Runs the work on the thread, between two of its messages, and returns when it is done; what
    // the work throws is thrown here. On the thread itself, or once the thread has ended, the work
    // runs at once, here: a call that races the thread's end returns all the same.
    void Call(const std::function<void()>& work);
    // The same, but gives up when the thread has not begun the work within `bound` (it is busy in a
    // call that does not return, say): the work is then withdrawn, never runs, and the answer is
    // false. Work the thread has begun is waited for to its end.
    bool CallWithin(const std::function<void()>& work, std::chrono::nanoseconds bound);

    // Ends the loop: work already handed over still runs there, work handed over from now on
    // runs on its caller's thread; other messages still queued for its windows are dropped.
    // Once is enough; later calls return at once.
    void Stop();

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
    // A call handed over. The records live here, so that a caller that gave up can return while
    // its message still waits in the queue: the thread lets a withdrawn record go when it comes
    // to it, and touches nothing of a record after storing Done, once the caller may read it
    // and let it go (the wake-up names only the futex's address).
    struct Work {
        const std::function<void()>* work = nullptr;
        std::exception_ptr error;
        std::atomic<std::uint32_t> state{0};  // WorkState
    };
    bool Hand(const std::function<void()>& work, std::chrono::nanoseconds bound);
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
    std::atomic<int> posting_{0};  // callers between their look at running_ and their post
    std::atomic<int> calling_{0};  // callers inside Call, which the destructor waits for
    std::array<Work, 32> records_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// The tests' build only: every message thread, woken, runs `hold` before it takes its turn back,
// as a thread that the scheduler holds there would; nullptr: none.
void HoldMessageThreadsAfterWaking(void (*hold)()) noexcept;

} // namespace keyshaper_platform
