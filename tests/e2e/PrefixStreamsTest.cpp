// The table of 14-bit prefix streams that the filter and the plugin run (tests/support), end to
// end on a private JACK server: through tapbox and through the plugin in jalv, both with the
// identity curve in synth mode, between a peer's output and its input. Besides the table, the
// bytes that are no message (F4, F5, F9, FD) are dropped on both paths, and clock and active
// sensing pass the plugin and not tapbox, as the user guide says.
#include "Jalv.h"
#include "JackExchange.h"
#include "JackProbe.h"
#include "PrefixStreams.h"
#include "PrivateJackServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace {

using Message = JackPeer::Message;

// The table, and what only the whole path can show.
std::vector<PrefixStream> Streams()
{
    std::vector<PrefixStream> streams = PrefixStreams();
    streams.insert(streams.end(), EventStreams().begin(), EventStreams().end());
    streams.push_back({"BytesThatAreNoMessageAreDropped",
                       {{0xB0, 88, 64}, {0xF4}, {0xF5}, {0xF9}, {0xFD}, {0x90, 60, 2}},
                       {{0xB0, 88, 64}, {0x90, 60, 2}}});
    streams.push_back({"ActiveSensingLeavesThePair", {{0xB0, 88, 64}, {0xFE}, {0x90, 60, 2}}, {{0xFE}, {0xB0, 88, 64}, {0x90, 60, 2}}});
    return streams;
}

// tapbox's callback library drops timing clock and active sensing.
std::vector<Message> WithoutClockAndSensing(std::vector<Message> messages)
{
    std::erase_if(messages, [](const Message& m) { return m == Message{0xF8} || m == Message{0xFE}; });
    return messages;
}

class PrefixStreamsEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << server.Log();
        ASSERT_TRUE(peer.Ready());
        std::iota(identity.begin(), identity.end(), 0);
    }

    // Each stream in turn, judged alone.
    void RunTable(bool tapbox, const std::function<std::string()>& log)
    {
        ASSERT_NO_FATAL_FAILURE(WaitForTheWires(peer, log));
        for (const PrefixStream& stream : Streams()) {
            SCOPED_TRACE(stream.name);
            std::vector<Message> expected(stream.expected.begin(), stream.expected.end());
            if (tapbox)
                expected = WithoutClockAndSensing(expected);
            ExpectThrough(peer, {stream.sent.begin(), stream.sent.end()}, expected, log);
        }
    }

    PrivateJackServer server;
    JackPeer peer{"peer", 16};
    TempFolder config;
    std::array<int, 128> identity{};
    std::unique_ptr<ChildProcess> program;
};

TEST_F(PrefixStreamsEndToEnd, ThroughTapbox)
{
    std::string curve;
    for (const int v : identity)
        curve += std::to_string(v) + "\r\n";
    const std::string file = config.write("identity.vel", curve);
    std::filesystem::create_directories(config.file("keyshaper"));
    config.write("keyshaper/Kshape.ini",
                 "[midiport]\nmidiIn=peer:out\nmidiOut=peer:in\n[mode]\nvelmode=Synth\nvelfile=" + file + "\n");
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    program = std::make_unique<ChildProcess>(std::vector<std::string>{TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("peer:out", "peer:in"); }, std::chrono::seconds(30))) << program->Output();
    RunTable(true, [&] { return program->Output(); });
    EXPECT_EQ(program->Stop(SIGTERM), 0);
}

TEST_F(PrefixStreamsEndToEnd, ThroughThePluginInJalv)
{
    const std::string state = WriteCurveState(config, "identity", identity);
    program = std::make_unique<ChildProcess>(JalvCommand({"-l", state, "-c", "piano=0"}), config.file("jalv.txt"));
    ASSERT_TRUE(WaitForJackPorts({"kscurve:in", "kscurve:out"}, true, std::chrono::seconds(30)))
        << program->Output();
    ASSERT_TRUE(WireWhenReady({{"peer:out", "kscurve:in"}, {"kscurve:out", "peer:in"}})) << program->Output();
    RunTable(false, [&] { return program->Output(); });
}

} // namespace
