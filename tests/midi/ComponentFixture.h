#pragma once
// Components on the virtual backend: every test starts from the default cables and must leave
// no device open and no shared block allocated.

#include "platform/memory/GlobalMemory.h"
#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiApi.h"
#include "platform/midi/MidiTesting.h"
#include "platform/midi/virtual/VirtualMidi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class ComponentTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VirtualMidiSetDevices({"Virtual 1", "Virtual 2"}, {"Virtual 1", "Virtual 2"}));
        baseline = GlobalMemoryStats();
        VirtualMidiTakeSent(0);
        VirtualMidiTakeSent(1);
    }
    void TearDown() override
    {
        MidiClearFailures();
        GlobalAllocFailAfter(-1);
        Pump();
        EXPECT_EQ(MidiOpenDeviceCount(), 0u) << "a device was left open";
        EXPECT_EQ(GlobalMemoryStats(), baseline) << "shared memory was left allocated";
    }
    static void Pump()
    {
        while (DispatchPostedMessages() != 0) {
        }
    }

    GlobalMemoryCounts baseline;
};
