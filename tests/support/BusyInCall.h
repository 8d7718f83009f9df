#pragma once
// A message thread kept busy inside work handed to it, from a thread of the test's own, until
// the end of the scope: its loop's messages wait for it meanwhile.

#include "platform/messages/MessageThread.h"

#include <atomic>
#include <chrono>
#include <thread>

class BusyInCall {
public:
    explicit BusyInCall(TMessageThread& thread)
        : caller_([this, &thread] {
              thread.Call([this] {
                  busy_.store(true);
                  while (!done_.load())
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
              });
          })
    {
        while (!busy_.load())
            std::this_thread::yield();
    }
    ~BusyInCall() { Finish(); }
    BusyInCall(const BusyInCall&) = delete;
    BusyInCall& operator=(const BusyInCall&) = delete;

    // Lets the work end and waits for its caller.
    void Finish()
    {
        done_.store(true);
        if (caller_.joinable())
            caller_.join();
    }

private:
    std::atomic<bool> busy_{false};
    std::atomic<bool> done_{false};
    std::thread caller_;
};
