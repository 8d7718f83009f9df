// The plugin in Ardour, run headless through its Lua session tool as a player's session: a MIDI
// track with the plugin, a preset and controls chosen, the session saved and opened again. The
// plugin's state and controls must come back, and notes through the track must arrive mapped.
#include "CurveFileText.h"
#include "JackExchange.h"
#include "JackProbe.h"
#include "PrivateJackServer.h"
#include "TempFolder.h"

#include "velocity/OutputRange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <sstream>

namespace {

using Message = JackPeer::Message;
using testing::ElementsAre;
using testing::HasSubstr;

class PluginInArdour : public testing::Test {
protected:
    void SetUp() override
    {
        // The plugin Ardour finds is the one built for it here, and nothing of the user's is
        // read or written: Ardour keeps its configuration under XDG_CONFIG_HOME.
        ::setenv("LV2_PATH", KS_ARDOUR_LV2_PATH, 1);
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
    }

    // Starts one step of the session script; its output goes to a file of its own.
    std::unique_ptr<ChildProcess> Start(const std::string& backend, const std::vector<std::string>& step)
    {
        std::vector<std::string> command{"ardour7-lua", KS_ARDOUR_SCRIPT, backend, session(), "player"};
        command.insert(command.end(), step.begin(), step.end());
        const std::string output = folder.file("ardour-" + step.front() + "-" + std::to_string(++steps_) + ".txt");
        return std::make_unique<ChildProcess>(command, output);
    }

    // Runs one step to its end; the lines it told the test, without their mark.
    std::vector<std::string> Run(const std::string& backend, const std::vector<std::string>& step)
    {
        auto ardour = Start(backend, step);
        EXPECT_TRUE(ardour->Started()) << "ardour7-lua (Debian's ardour) could not be started";
        const bool ended = WaitUntil([&] { return ardour->Exited(); }, std::chrono::minutes(2));
        EXPECT_TRUE(ended) << step.front() << " did not end:\n" << ardour->Output();
        if (!ended)
            ardour->Stop(SIGKILL);
        EXPECT_EQ(ardour->Wait(), 0) << ardour->Output();
        return Told(*ardour);
    }

    static std::vector<std::string> Told(const ChildProcess& ardour)
    {
        std::vector<std::string> lines;
        std::istringstream output(ardour.Output());
        for (std::string line; std::getline(output, line);)
            if (line.rfind("ks ", 0) == 0)
                lines.push_back(line.substr(3));
        return lines;
    }

    std::string session() const { return folder.file("session"); }

    // The plugin's state as Ardour keeps it for the next opening: the state folder the session
    // file names for the plugin's processor, and the Turtle in it.
    std::filesystem::path StateFolder() const
    {
        const std::string xml = TempFolder::read(folder.file("session/player.ardour"));
        const auto plugin = xml.find(R"(unique-id="https://keyshaper.invalid/lv2/curve")");
        const std::string idMark = R"(<Processor id=")", stateMark = R"(state-dir=")";
        const auto id = xml.rfind(idMark, plugin);
        const auto state = xml.find(stateMark, plugin);
        if (plugin == std::string::npos || id == std::string::npos || state == std::string::npos)
            return {};
        const auto valueOf = [&](std::size_t mark, std::size_t length) {
            const auto begin = mark + length;
            return xml.substr(begin, xml.find('"', begin) - begin);
        };
        return std::filesystem::path(session()) / "plugins" / valueOf(id, idMark.size()) /
               valueOf(state, stateMark.size());
    }

    TempFolder folder;

private:
    int steps_ = 0;
};

std::string TableText(const std::array<int, 128>& curve)
{
    std::string text;
    for (const int value : curve)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

// With Ardour's own Dummy backend (no audio system at all): what was chosen comes back.
TEST_F(PluginInArdour, APresetAndControlsComeBackWhenTheSessionIsReopened)
{
    ASSERT_THAT(Run("dummy", {"create", "soft", "0", "20", "110", "3"}), ElementsAre("finished"));
    EXPECT_THAT(Run("dummy", {"reopen"}), ElementsAre("control piano 0", "control lowest 20", "control highest 110",
                                                      "control channel 3", "preset soft", "channel enumeration true",
                                                      "finished"));

    // Saved again after the reopening, the plugin's state is still the preset's curve and file.
    const auto state = StateFolder();
    ASSERT_FALSE(state.empty()) << "the session file names no state of the plugin";
    const std::string turtle = TempFolder::read((state / "state.ttl").string());
    EXPECT_THAT(turtle, HasSubstr("<https://keyshaper.invalid/lv2/curve#table> \"" +
                                  TableText(ReadCurveFile(KS_DATA_DIR "/soft.vel")) + "\""));
    EXPECT_THAT(turtle, HasSubstr("<https://keyshaper.invalid/lv2/curve#file> <soft.vel>"));
    // Ardour links the file into the session: it is the bundle's curve the preset named.
    std::error_code error;
    EXPECT_EQ(std::filesystem::canonical(state / "soft.vel", error),
              std::filesystem::canonical(KS_ARDOUR_LV2_PATH "/keyshaper.lv2/soft.vel"))
        << error.message();
}

// On a JACK server: a session made and saved there, then opened by another Ardour, maps the
// notes that reach its track through the preset and the controls it was saved with.
TEST_F(PluginInArdour, NotesThroughTheReopenedTrackArriveMapped)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    JackPeer peer{"keys-peer", 8};
    ASSERT_TRUE(peer.Ready());
    constexpr int Lowest = 10, Highest = 100, Channel = 2;
    ASSERT_THAT(Run("jack:maker", {"create", "hard", "1", std::to_string(Lowest), std::to_string(Highest),
                                   std::to_string(Channel)}),
                ElementsAre("finished"));

    auto ardour = Start("jack:player", {"play", folder.file("stop")});
    ASSERT_TRUE(ardour->Started()) << "ardour7-lua (Debian's ardour) could not be started";
    ASSERT_TRUE(WaitUntil([&] { return !Told(*ardour).empty() && Told(*ardour).back() == "playing"; },
                          std::chrono::minutes(2)))
        << ardour->Output();
    const auto told = Told(*ardour);
    ASSERT_THAT(told, ElementsAre(testing::StartsWith("input "), testing::StartsWith("output "), "playing"));
    const std::string input = "player:" + told[0].substr(6), output = "player:" + told[1].substr(7);
    // Ardour may list the track's ports a moment before JACK lets them be wired: tried until it
    // does, through one client for the whole wait (a client opened for every try is a graph
    // change Ardour answers each time, which on two busy cores starves it of the time to wire).
    const auto wired = [](int result) { return result == 0 || result == EEXIST; };
    std::string ports;
    ASSERT_TRUE(LookAtJack([&](jack_client_t* c) {
        const bool done = WaitUntil([&] {
            return wired(jack_connect(c, "keys-peer:out", input.c_str())) && wired(jack_connect(c, output.c_str(), "keys-peer:in"));
        }, std::chrono::seconds(60));
        if (!done)
            if (const char** names = jack_get_ports(c, "player:", nullptr, 0)) {
                for (const char** name = names; *name; ++name)
                    ports += std::string(" ") + *name;
                jack_free(names);
            }
        return done;
    })) << input << ", " << output << "; the player's ports:" << ports;
    const auto log = [&] { return ardour->Output(); };
    ASSERT_NO_FATAL_FAILURE(WaitForTheWires(peer, log));

    // Every velocity on the chosen channel, through the hard curve, then into 10..100 (the
    // scaling's own values are checked beside it; here it is Ardour that must hand the plugin the
    // saved ones); piano mode silences velocity 1. Another channel's notes pass as they came.
    const auto hard = ReadCurveFile(KS_DATA_DIR "/hard.vel");
    std::vector<Message> sent, expected;
    constexpr std::uint8_t NoteOn = 0x90 | (Channel - 1);
    for (int v = 1; v <= 127; ++v) {
        const auto velocity = static_cast<std::uint8_t>(v);
        sent.push_back({NoteOn, 60, velocity});
        const auto curved = static_cast<std::uint8_t>(hard[static_cast<std::size_t>(v)]);
        expected.push_back({NoteOn, 60, v == 1 ? std::uint8_t{0} : ScaledIntoRange(curved, Lowest, Highest)});
    }
    const std::vector<Message> unchanged{{0x90, 62, 1}, {0x90, 62, 90}, {0x80, 62, 64}, {0xB0, 7, 100}};
    sent.insert(sent.end(), unchanged.begin(), unchanged.end());
    expected.insert(expected.end(), unchanged.begin(), unchanged.end());
    ExpectThrough(peer, sent, expected, log);

    folder.write("stop", "");
    ASSERT_TRUE(WaitUntil([&] { return ardour->Exited(); }, std::chrono::minutes(1))) << ardour->Output();
    EXPECT_EQ(ardour->Wait(), 0) << ardour->Output();
    EXPECT_EQ(Told(*ardour).back(), "finished");
}

} // namespace
