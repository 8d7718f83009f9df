// The table of 14-bit prefix streams that the filter and the plugin run (tests/support), end to
// end on a private JACK server: through tapbox and through the plugin in jalv, both with the
// identity curve in synth mode, between a peer's output and its input. Besides the table, the
// bytes that are no message (F4, F5, F9, FD) are dropped on both paths, and clock and active
// sensing pass the plugin and not tapbox, as the user guide says.
#include "CurveFileText.h"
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
#include <random>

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

    // tapbox between the peer's ports on these note-on curve values, with more of its settings
    // ([mode] lines) given besides; waits until it is wired.
    void StartTapbox(const char* mode, const std::array<int, 128>& curve, const std::string& more = {})
    {
        std::filesystem::create_directories(config.file("keyshaper"));
        config.write("keyshaper/Kshape.ini", "[midiport]\nmidiIn=peer:out\nmidiOut=peer:in\n[mode]\nvelmode=" +
                                                 std::string(mode) + "\nvelfile=" +
                                                 config.write("note-on.vel", CurveFileText(curve)) + "\n" + more);
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("KEYSHAPER_MIDI", "jack", 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        program = std::make_unique<ChildProcess>(std::vector<std::string>{TAPBOX_PATH}, config.file("tapbox.txt"));
        ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("peer:out", "peer:in"); }, std::chrono::seconds(30)))
            << program->Output();
    }

    PrivateJackServer server;
    JackPeer peer{"peer", 16};
    TempFolder config;
    std::array<int, 128> identity{};
    std::unique_ptr<ChildProcess> program;
};

TEST_F(PrefixStreamsEndToEnd, ThroughTapbox)
{
    ASSERT_NO_FATAL_FAILURE(StartTapbox("Synth", identity));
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

// Release velocities and pressure through their own curves, end to end through tapbox and through
// the plugin in jalv with the same curves: note-offs at 1, 64 and 127 (and a note-on of velocity 0,
// which is none), channel and key pressure on several channels, a prefix before a note-on and
// before a note-off, running status within kinds; everything else byte for byte.
TEST_F(PrefixStreamsEndToEnd, ReleaseAndPressureThroughTheirCurvesOnBothPaths)
{
    std::array<int, 128> half{}, doubled{};
    std::string halfValues, doubledValues;
    for (std::size_t v = 0; v < 128; ++v) {
        half[v] = static_cast<int>(v / 2);
        doubled[v] = std::min(127, static_cast<int>(v) * 2 + 1);
        halfValues += (v ? " " : "") + std::to_string(half[v]);
        doubledValues += (v ? " " : "") + std::to_string(doubled[v]);
    }
    const std::vector<Message> sent{{0x80, 60, 1},   {0x80, 61, 64},        {0x81, 62, 127},        {0x90, 63, 0},
                                    {0xD0, 10},      {0xD3, 100},           {0xA0, 60, 0},          {0xA5, 61, 70},
                                    {0xB0, 88, 5},   {0x90, 60, 64},        {0xB0, 88, 6},          {0x80, 60, 64},
                                    {0x80, 60, 64, 61, 100}, {0xD2, 10, 20}, {0xB0, 7, 99},         {0xE0, 0, 64}};
    const std::vector<Message> expected{{0x80, 60, 0},   {0x80, 61, 32},  {0x81, 62, 63},  {0x90, 63, 0},
                                        {0xD0, 21},      {0xD3, 127},     {0xA0, 60, 1},   {0xA5, 61, 127},
                                        {0xB0, 88, 5},   {0x90, 60, 64},  {0xB0, 88, 6},   {0x80, 60, 32},
                                        {0x80, 60, 32},  {0x80, 61, 50},  {0xD2, 21},      {0xD2, 41},
                                        {0xB0, 7, 99},   {0xE0, 0, 64}};
    // tapbox, with the identity for note-ons in synth mode.
    ASSERT_NO_FATAL_FAILURE(StartTapbox("Synth", identity,
                                        "releasefile=" + config.write("half.vel", CurveFileText(half)) + "\npressurefile=" +
                                            config.write("doubled.vel", CurveFileText(doubled)) + "\n"));
    {
        SCOPED_TRACE("through tapbox");
        const auto log = [&] { return program->Output(); };
        ASSERT_NO_FATAL_FAILURE(WaitForTheWires(peer, log));
        ExpectThrough(peer, sent, expected, log);
    }
    EXPECT_EQ(program->Stop(SIGTERM), 0);

    const std::string state = WriteCurveState(config, "curves", identity, {},
                                              " ; <" + std::string(CurvePluginUri) + "#release> \"" + halfValues + "\" ; <" +
                                                  std::string(CurvePluginUri) + "#pressure> \"" + doubledValues + "\"");
    // A peer of its own: the probes that find the wires must not meet those of the run before.
    JackPeer pluginPeer{"ppeer", 16};
    ASSERT_TRUE(pluginPeer.Ready());
    program = std::make_unique<ChildProcess>(JalvCommand({"-l", state, "-c", "piano=0"}), config.file("jalv.txt"));
    ASSERT_TRUE(WaitForJackPorts({"kscurve:in", "kscurve:out"}, true, std::chrono::seconds(30))) << program->Output();
    ASSERT_TRUE(WireWhenReady({{"ppeer:out", "kscurve:in"}, {"kscurve:out", "ppeer:in"}})) << program->Output();
    {
        SCOPED_TRACE("through the plugin in jalv");
        const auto log = [&] { return program->Output(); };
        ASSERT_NO_FATAL_FAILURE(WaitForTheWires(pluginPeer, log));
        ExpectThrough(pluginPeer, sent, expected, log);
    }
}

// Random streams (a fixed seed) through tapbox and through the plugin at once, each between a
// peer of its own, with the same curve and piano mode: what leaves the two is the same, message
// for message, apart from the clock and active sensing that tapbox drops. The streams mix every
// kind of channel message on two channels, 14-bit prefixes, events that hold two or three
// messages (running status among them), program changes sent with a third byte, clock bytes and
// short system-exclusive messages. KS_RANDOM_STREAMS sets how many (300).
std::vector<Message> RandomStreams(std::size_t streams, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    const auto data = [&] { return static_cast<std::uint8_t>(pick(128)); };
    const auto message = [&]() -> Message {
        const auto channel = static_cast<std::uint8_t>(pick(2));
        switch (pick(10)) {
        case 0: case 1: case 2: return {static_cast<std::uint8_t>(0x90 | channel), data(), data()};
        case 3: return {static_cast<std::uint8_t>(0x80 | channel), data(), data()};
        case 4: case 5: return {static_cast<std::uint8_t>(0xB0 | channel), 88, data()};
        case 6: return {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(pick(120)), data()};
        case 7: return {static_cast<std::uint8_t>(0xC0 | channel), data()};
        case 8: return {static_cast<std::uint8_t>(0xD0 | channel), data()};
        default: return {static_cast<std::uint8_t>(0xE0 | channel), data(), data()};
        }
    };
    std::vector<Message> events;
    for (std::size_t s = 0; s < streams; ++s) {
        for (int e = 1 + pick(6); e > 0; --e) {
            switch (pick(12)) {
            case 0: {  // two or three messages in one event, running status where the status repeats
                Message event = message();
                for (int more = 1 + pick(2); more > 0; --more) {
                    Message next = message();
                    const bool running = pick(2) == 0;
                    next[0] = running ? event[0] : next[0];
                    const auto length = next[0] >= 0xC0 && next[0] < 0xE0 ? 2u : 3u;
                    next.resize(length);
                    if (length == 3 && next.size() < 3)
                        next.push_back(data());
                    event.insert(event.end(), next.begin() + (running ? 1 : 0), next.end());
                }
                events.push_back(event);
                break;
            }
            case 1:
                events.push_back({static_cast<std::uint8_t>(0xC0 | pick(2)), data(), data()});  // with a third byte
                break;
            case 2:
                events.push_back({0xF8});
                break;
            case 3:
                events.push_back({0xF0, 0x7D, data(), data(), 0xF7});
                break;
            default:
                events.push_back(message());
            }
        }
    }
    return events;
}

TEST_F(PrefixStreamsEndToEnd, RandomStreamsLeaveTapboxAsTheyLeaveThePlugin)
{
    std::array<int, 128> curve{};
    for (std::size_t v = 1; v < curve.size(); ++v)
        curve[v] = static_cast<int>((v * 37 + 11) % 127) + 1;  // far from the identity, every entry 1..127
    ASSERT_NO_FATAL_FAILURE(StartTapbox("Piano", curve));
    JackPeer pluginPeer{"ppeer", 16};
    ASSERT_TRUE(pluginPeer.Ready());
    const std::string state = WriteCurveState(config, "scrambled", curve);
    ChildProcess jalv(JalvCommand({"-l", state, "-c", "piano=1"}), config.file("jalv.txt"));
    const auto log = [&] { return program->Output() + "\n" + jalv.Output(); };
    ASSERT_TRUE(WaitForJackPorts({"kscurve:in", "kscurve:out"}, true, std::chrono::seconds(30))) << log();
    ASSERT_TRUE(WireWhenReady({{"ppeer:out", "kscurve:in"}, {"kscurve:out", "ppeer:in"}})) << log();
    ASSERT_NO_FATAL_FAILURE(WaitForTheWires(peer, log));
    ASSERT_NO_FATAL_FAILURE(WaitForTheWires(pluginPeer, log));

    const char* count = std::getenv("KS_RANDOM_STREAMS");
    const std::uint32_t seed = 20270102;
    const std::vector<Message> sent = RandomStreams(count ? std::strtoul(count, nullptr, 10) : 300, seed);
    // Both paths end on the same message; the clock and active sensing tapbox drops.
    const Message end{0xBF, 119, 0x55};
    constexpr int Attempts = 3;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        const std::size_t tapboxBefore = peer.Received().size(), pluginBefore = pluginPeer.Received().size();
        const auto xruns = peer.Xruns();
        for (JackPeer* p : {&peer, &pluginPeer}) {
            p->Send(sent);
            p->Send({end});
        }
        const auto since = [&](JackPeer& p, std::size_t before) {
            auto got = p.Received();
            got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(before, got.size())));
            return got;
        };
        const auto ended = [&](JackPeer& p, std::size_t before) {
            const auto got = since(p, before);
            return !got.empty() && got.back() == end;
        };
        ASSERT_TRUE(WaitUntil([&] { return ended(peer, tapboxBefore) && ended(pluginPeer, pluginBefore); },
                              std::chrono::seconds(60)))
            << log();
        const std::vector<Message> throughTapbox = since(peer, tapboxBefore);
        const std::vector<Message> throughPlugin = WithoutClockAndSensing(since(pluginPeer, pluginBefore));
        if (throughTapbox == throughPlugin || peer.Xruns() == xruns) {
            ASSERT_EQ(throughTapbox.size(), throughPlugin.size()) << "seed " << seed;
            for (std::size_t i = 0; i < throughTapbox.size(); ++i)
                ASSERT_EQ(throughTapbox[i], throughPlugin[i]) << "message " << i << " of " << throughTapbox.size()
                                                               << ", seed " << seed;
            EXPECT_GT(throughTapbox.size(), sent.size()) << "the streams were not played whole";
            std::printf("[ INFO     ] %zu events sent to each, %zu messages alike\n", sent.size(), throughTapbox.size());
            EXPECT_EQ(program->Stop(SIGTERM), 0);
            return;
        }
        std::printf("[ RETRY    ] the server reported late cycles during the run: once more\n");
    }
    ADD_FAILURE() << "no run of " << Attempts << " kept its cycles: the machine is too loaded to judge";
}

} // namespace
