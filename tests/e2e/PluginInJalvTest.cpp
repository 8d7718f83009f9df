// The LV2 plugin hosted by jalv on a private JACK server, between a sender and a receiver of the
// test's own: notes arrive mapped through the default curve, everything else as it was sent.
#include "CurveFileText.h"
#include "Jalv.h"
#include "JackExchange.h"
#include "JackProbe.h"
#include "PrivateJackServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Message = JackPeer::Message;

class PluginInJalv : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << server.Log();
        ASSERT_TRUE(peer.Ready());
        jalv = std::make_unique<ChildProcess>(JalvCommand({}), folder.file("jalv.txt"));
        ASSERT_TRUE(WaitForJackPorts({"kscurve:in", "kscurve:out"}, true,
                              std::chrono::seconds(30)))
            << jalv->Output();
        ASSERT_TRUE(WireWhenReady({{"probe-peer:out", "kscurve:in"}, {"kscurve:out", "probe-peer:in"}})) << jalv->Output();
    }

    void WaitForTheWires() { ::WaitForTheWires(peer, [&] { return jalv->Output(); }); }
    void ExpectThrough(const std::vector<Message>& sent, const std::vector<Message>& expected)
    {
        ::ExpectThrough(peer, sent, expected, [&] { return jalv->Output(); });
    }

    PrivateJackServer server;
    JackPeer peer{"probe-peer", 4};
    TempFolder folder;
    std::unique_ptr<ChildProcess> jalv;
};

TEST_F(PluginInJalv, NotesArriveMappedAndEverythingElseUnchanged)
{
    const auto curve = ReadCurveFile(KS_DATA_DIR "/sx-p20.vel");
    std::vector<Message> sent, expected;
    for (const int v : {1, 2, 40, 64, 100, 127}) {
        sent.push_back({0x90, 60, static_cast<std::uint8_t>(v)});
        // Piano mode by default: velocity 1 is silent.
        expected.push_back({0x90, 60, static_cast<std::uint8_t>(v == 1 ? 0 : curve[static_cast<std::size_t>(v)])});
    }
    const std::vector<Message> unchanged{{0x80, 60, 64}, {0x90, 61, 0}, {0xB0, 7, 100}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}};
    sent.insert(sent.end(), unchanged.begin(), unchanged.end());
    expected.insert(expected.end(), unchanged.begin(), unchanged.end());

    ASSERT_NO_FATAL_FAILURE(WaitForTheWires());
    ExpectThrough(sent, expected);
}

// 14-bit velocity through the plugin in a real host: a pair through the default curve as one
// value, interpolated between two entries, both leaving together; piano mode silences high 1.
TEST_F(PluginInJalv, HighResolutionVelocityPairsGoThroughTheCurve)
{
    const auto curve = ReadCurveFile(KS_DATA_DIR "/sx-p20.vel");
    const auto through = [&](int high, int low) {
        const int entry = curve[static_cast<std::size_t>(high)], next = curve[static_cast<std::size_t>(high + 1)];
        const int value = entry * 128 + low * (next - entry);
        return Message{0xB0, 88, static_cast<std::uint8_t>(value & 0x7F)};
    };
    const auto high = [&](int h, int low) {
        const int entry = curve[static_cast<std::size_t>(h)], next = curve[static_cast<std::size_t>(h + 1)];
        return Message{0x90, 60, static_cast<std::uint8_t>((entry * 128 + low * (next - entry)) >> 7)};
    };
    const std::vector<Message> sent{{0xB0, 88, 64}, {0x90, 60, 40}, {0xB0, 88, 100}, {0x90, 60, 1}};
    const std::vector<Message> expected{through(40, 64), high(40, 64), {0xB0, 88, 0}, {0x90, 60, 0}};
    ASSERT_NO_FATAL_FAILURE(WaitForTheWires());
    ExpectThrough(sent, expected);
}

} // namespace
