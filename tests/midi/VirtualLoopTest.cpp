// A virtual cable chosen for both input and output: every message the filter sends comes back
// in on a later turn of the program's loop, so an echo never keeps a turn from ending.
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiApi.h"
#include "velocity/VelocityFilter.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

TEST(VirtualLoop, EchoOfAProgramChangeCostsOneMessagePerTurn)
{
    ASSERT_TRUE(UseMidiBackend("virtual"));
    std::iota(Vel.begin(), Vel.end(), 0);
    std::size_t filtered = 0;
    {
        TMidiInput input(nullptr);
        TMidiOutput output(nullptr);
        input.SetProductName("Virtual 1");
        output.SetProductName("Virtual 1");
        input.SetOnMidiInput([&](TObject*) {
            while (input.GetEventCount() != 0) {
                const auto event = input.GetMidiEvent();
                ++filtered;
                output.PutMidiEvent(*event);
            }
        });
        input.Open();
        input.Start();
        output.Open();
        ASSERT_EQ(input.State(), misOpen);
        ASSERT_EQ(output.State(), mosOpen);

        output.PutShort(0xC0, 5, 0);
        // Every turn ends; the echo goes round and round, one message in every other turn (one
        // turn hands the message to the input, the next filters it and sends it again).
        for (int turn = 0; turn < 200; ++turn) {
            ASSERT_TRUE(WaitForPostedMessage(10'000)) << "the echo stopped coming back at turn " << turn;
            const std::size_t before = filtered;
            DispatchPostedMessages();
            EXPECT_LE(filtered - before, 1u) << "turn " << turn;
        }
        EXPECT_EQ(filtered, 100u);
        input.Close();
        output.Close();
        DispatchPostedMessages();
    }
    Vel.fill(0);
}

} // namespace
