// The live path once on a real JACK server: a peer's notes in through the input component, the
// velocity filter, and out through the output component back to the peer.
#include "ComponentFixture.h"
#include "JackPeer.h"
#include "PrivateJackServer.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "velocity/VelocityFilter.h"

namespace {

TEST(JackLivePath, NotesComeBackRewrittenAndEverythingElseUnchanged)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    ASSERT_TRUE(UseMidiBackend("jack"));
    {
        JackPeer peer("peer");
        ASSERT_TRUE(peer.Ready());
        for (std::size_t i = 0; i < Vel.size(); ++i)
            Vel[i] = static_cast<std::int16_t>(i / 2);
        velmodefrag = 0;

        TMidiInput input(nullptr);
        TMidiOutput output(nullptr);
        ASSERT_TRUE(WaitUntil([&] {
            try {
                input.SetProductName("peer:out");
                output.SetProductName("peer:in");
            } catch (const Exception&) {
                return false;
            }
            return input.ProductName() == "peer:out" && output.ProductName() == "peer:in";
        }));
        input.SetCapacity(500);
        input.SetSysexBufferSize(200);
        input.SetSysexBufferCount(10);
        input.SetOnMidiInput([&](TObject* sender) { FilterMidiInput(dynamic_cast<TMidiInput&>(*sender), output); });
        input.Open();
        input.Start();
        output.Open();
        ASSERT_EQ(input.State(), misOpen);
        ASSERT_EQ(output.State(), mosOpen);

        std::vector<JackPeer::Message> messages, expected;
        for (std::uint8_t v = 0; v < 128; ++v) {
            messages.push_back({0x93, 60, v});
            expected.push_back({0x93, 60, static_cast<std::uint8_t>(v == 0 ? 0 : v / 2)});
            messages.push_back({0x83, 60, v});
            expected.push_back(messages.back());
        }
        JackPeer::Message sysex{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
        messages.push_back(sysex);
        expected.push_back(sysex);
        peer.Send(messages);

        ASSERT_TRUE(WaitUntil([&] {
            WaitForPostedMessage(1);
            while (DispatchPostedMessages() != 0) {
            }
            return peer.Received().size() >= expected.size();
        })) << peer.Received().size();
        EXPECT_EQ(peer.Received(), expected);
        input.Close();
        output.Close();
        while (DispatchPostedMessages() != 0) {
        }
    }
    EXPECT_TRUE(UseMidiBackend("virtual"));
}

} // namespace
