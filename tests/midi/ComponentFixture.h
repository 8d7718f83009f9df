#pragma once
// Components on the test backend: every test starts from the default cables and must leave
// no device open and no shared block allocated.

#include "platform/memory/GlobalMemory.h"
#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiApi.h"
#include "TestMidiBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Runs the program's loop, as the program's MIDI thread does (woken at once by a post, never
// asleep while a post waits), until the condition holds or the time is up.
inline bool RunLoopUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (WaitForPostedMessage(5))
            while (DispatchPostedMessages() != 0) {
            }
    }
    return true;
}

class ComponentTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallTestMidi();
        baseline = GlobalMemoryStats();
        TestMidi().TakeSent(0);
        TestMidi().TakeSent(1);
    }
    void TearDown() override
    {
        TestMidi().ClearFailures();
        Pump();
        EXPECT_EQ(TestMidi().OpenPorts(), 0u) << "a device was left open";
        EXPECT_EQ(GlobalMemoryStats(), baseline) << "shared memory was left allocated";
    }
    static void Pump()
    {
        while (DispatchPostedMessages() != 0) {
        }
    }

    GlobalMemoryCounts baseline;
};
