#pragma once
// Components on the test backend: every test starts from the default cables and must leave
// no device open and no shared block allocated.

#include "platform/memory/GlobalMemory.h"
#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiApi.h"
#include "TestMidiBackend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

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
