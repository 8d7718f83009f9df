#pragma once
// Every message thread, once woken, held before it takes its loop's turn back, as a loaded
// machine's scheduler holds a thread, until Release (or the end of the scope).

#include "platform/messages/MessageThread.h"

#include <atomic>
#include <chrono>
#include <thread>

class HeldMessageThreads {
public:
    HeldMessageThreads()
    {
        release_.store(false);
        HoldMessageThreadsAfterWaking(&Hold);
    }
    ~HeldMessageThreads() { Release(); }
    HeldMessageThreads(const HeldMessageThreads&) = delete;
    HeldMessageThreads& operator=(const HeldMessageThreads&) = delete;

    // A thread woke and is held now.
    static bool Holding() { return holding_.load(); }
    void Release()
    {
        HoldMessageThreadsAfterWaking(nullptr);
        release_.store(true);
    }

private:
    static void Hold()
    {
        holding_.store(true);
        while (!release_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holding_.store(false);
    }
    static inline std::atomic<bool> holding_{false};
    static inline std::atomic<bool> release_{false};
};
