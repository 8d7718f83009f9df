// The real program under a session server of the tests' own (the New Session Manager protocol),
// on a private JACK server: it announces itself before it joins JACK, lives in the folder it is
// opened in under the name it is given, saves there when told, shows and hides its window when
// told, ends at once on SIGTERM, and two of it in one session each play their own curve.
#include "ChildProcess.h"
#include "JackPeer.h"
#include "PrivateJackServer.h"
#include "ScopedLanguage.h"
#include "StandInSessionServer.h"
#include "TempFolder.h"
#include "velocity/VelocityFile.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class Session : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(jack.Running()) << jack.Log();
        ASSERT_TRUE(nsm.Ready());
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("KEYSHAPER_MIDI", "jack", 1);
        ::setenv("NSM_URL", nsm.Url().c_str(), 1);
        watcher = jack_client_open("watcher", JackNoStartServer, nullptr);
        ASSERT_NE(watcher, nullptr);
    }
    void TearDown() override
    {
        ::unsetenv("NSM_URL");
        if (watcher)
            jack_client_close(watcher);
    }

    // Whether a JACK client of that name is there now.
    bool JackClient(const std::string& name) const
    {
        char* uuid = jack_get_uuid_for_client_name(watcher, name.c_str());
        const bool there = uuid != nullptr;
        jack_free(uuid);
        return there;
    }

    // The client's announce (the `nth` one), welcomed and opened in `folder` as `id`; its URL.
    std::string Open(const fs::path& folder, const std::string& id, std::size_t nth = 0)
    {
        const auto announce = nsm.WaitFor("/nsm/server/announce", nth);
        if (!announce)
            return {};
        nsm.Welcome(announce->From);
        nsm.Open(announce->From, folder.string(), "Keyshaper", id);
        return announce->From;
    }
    // The `nth` answer the client gave to a request of the server's.
    std::optional<StandInSessionServer::Message> Answer(const std::string& request, std::size_t nth = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t seen = 0;
            for (const auto& m : nsm.Messages())
                if ((m.Path == "/reply" || m.Path == "/error") && !m.Arguments.empty() && m.Arguments[0] == request &&
                    seen++ == nth)
                    return m;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    const ScopedLanguage english{"C.UTF-8"};
    PrivateJackServer jack;
    StandInSessionServer nsm;
    TempFolder home;
    TempFolder sessions;
    jack_client_t* watcher = nullptr;
};

TEST_F(Session, LivesInTheFolderAndUnderTheNameItIsOpenedWith)
{
    const fs::path folder = sessions.path() / "Evening" / "Keyshaper.nKeys1";
    ChildProcess tapbox({TAPBOX_PATH}, home.file("tapbox.txt"));
    const auto announce = nsm.WaitFor("/nsm/server/announce");
    ASSERT_TRUE(announce) << tapbox.Output();
    ASSERT_EQ(announce->Arguments.size(), 6u);
    EXPECT_EQ(announce->Arguments[0], "Keyshaper");
    EXPECT_NE(announce->Arguments[1].find(":dirty:"), std::string::npos);
    EXPECT_NE(announce->Arguments[1].find(":optional-gui:"), std::string::npos);
    EXPECT_EQ(announce->Arguments[2], TAPBOX_PATH);
    EXPECT_EQ(announce->Arguments[3], "1");
    EXPECT_EQ(announce->Arguments[4], "1");
    EXPECT_EQ(announce->Arguments[5], std::to_string(tapbox.Pid()));
    EXPECT_FALSE(JackClient("keyshaper")) << "no JACK client before the open";

    nsm.Welcome(announce->From);
    nsm.Open(announce->From, folder.string(), "Keyshaper", "nKeys1");
    const auto opened = Answer("/nsm/client/open");
    ASSERT_TRUE(opened) << tapbox.Output();
    EXPECT_EQ(opened->Path, "/reply");
    EXPECT_TRUE(JackClient("nKeys1")) << "the JACK client takes the id";
    EXPECT_FALSE(JackClient("keyshaper"));
    EXPECT_TRUE(nsm.WaitFor("/nsm/client/gui_is_hidden")) << "a new session starts with the window hidden";
    EXPECT_TRUE(nsm.WaitFor("/nsm/client/is_clean"));

    nsm.Send(announce->From, "/nsm/client/show_optional_gui", "");
    EXPECT_TRUE(nsm.WaitFor("/nsm/client/gui_is_shown"));
    nsm.Send(announce->From, "/nsm/client/save", "");
    const auto saved = Answer("/nsm/client/save");
    ASSERT_TRUE(saved) << tapbox.Output();
    EXPECT_EQ(saved->Path, "/reply");
    // Everything of the session in its folder, by names inside it; nothing in the user's.
    const std::string settings = TempFolder::read(folder / "Kshape.ini");
    EXPECT_NE(settings.find("velfile=curve.vel"), std::string::npos) << settings;
    EXPECT_NE(settings.find("window=shown"), std::string::npos) << settings;
    EXPECT_EQ(LoadVelocityTable((folder / "curve.vel").string()), LoadVelocityTable(KS_DATA_DIR "/sx-p20.vel"));
    EXPECT_FALSE(fs::exists(home.path() / "keyshaper" / "Kshape.ini"));

    nsm.Send(announce->From, "/nsm/client/hide_optional_gui", "");
    EXPECT_TRUE(nsm.WaitFor("/nsm/client/gui_is_hidden", 1));
    // Quitting is SIGTERM: at once, with no question.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
}

// Two instances in one session, each opened in its own folder with its own settings: each plays
// its own keyboard through its own curve, under its own JACK name, and a save while one plays
// loses none of its notes.
TEST_F(Session, TwoInstancesEachPlayTheirOwnKeyboardThroughTheirOwnCurve)
{
    JackPeer first("first"), second("second");
    ASSERT_TRUE(first.Ready() && second.Ready());
    const fs::path one = sessions.path() / "Duo" / "Keyshaper.nA", two = sessions.path() / "Duo" / "Keyshaper.nB";
    for (const auto& [folder, peer, curve] : {std::tuple{one, "first", 0}, std::tuple{two, "second", 1}}) {
        fs::create_directories(folder);
        std::string text;
        for (int v = 0; v < 128; ++v)
            text += std::to_string(curve == 0 ? v / 2 : 100) + "\r\n";
        std::ofstream(folder / "curve.vel") << text;
        std::ofstream(folder / "Kshape.ini") << "[midiport]\nmidiIn=" << peer << ":out\nmidiOut=" << peer
                                             << ":in\n[mode]\nvelmode=Synth\nvelfile=curve.vel\n";
    }
    ChildProcess a({TAPBOX_PATH}, home.file("a.txt"));
    ASSERT_FALSE(Open(one, "nA", 0).empty()) << a.Output();
    ASSERT_TRUE(Answer("/nsm/client/open", 0)) << a.Output();
    ChildProcess b({TAPBOX_PATH}, home.file("b.txt"));
    ASSERT_FALSE(Open(two, "nB", 1).empty()) << b.Output();
    ASSERT_TRUE(Answer("/nsm/client/open", 1)) << b.Output();
    EXPECT_TRUE(JackClient("nA") && JackClient("nB"));

    for (const auto& [peer, expected] : {std::pair{&first, 40}, std::pair{&second, 100}}) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                peer->Send({{0x90, 60, 80}});
                return WaitUntil([&] { return !peer->Received().empty(); }, std::chrono::milliseconds(300));
            },
            std::chrono::seconds(20)))
            << a.Output() << b.Output();
        EXPECT_EQ(peer->Received().front(), (JackPeer::Message{0x90, 60, static_cast<std::uint8_t>(expected)}));
    }

    // A save while the first keyboard plays loses no note of it.
    const std::string firstClient = nsm.WaitFor("/nsm/server/announce", 0)->From;
    std::vector<JackPeer::Message> played;
    for (int i = 0; i < 1000; ++i) {
        played.push_back({0x90, static_cast<std::uint8_t>(40 + i % 40), 100});
        played.push_back({0x80, static_cast<std::uint8_t>(40 + i % 40), 0});
    }
    const std::size_t before = first.Received().size();
    first.Send(played);
    ASSERT_TRUE(WaitUntil([&] { return first.SentCount() > 200; }, std::chrono::seconds(20)));
    nsm.Send(firstClient, "/nsm/client/save", "");
    const auto saved = Answer("/nsm/client/save");
    ASSERT_TRUE(saved) << a.Output();
    EXPECT_EQ(saved->Path, "/reply");
    EXPECT_LT(first.SentCount(), 1 + played.size()) << "the save came while the keyboard played";
    ASSERT_TRUE(WaitUntil([&] { return first.Received().size() >= before + played.size(); }, std::chrono::seconds(30)))
        << first.Received().size() - before;
    const auto received = first.Received();
    for (std::size_t i = 0; i < played.size(); ++i) {
        JackPeer::Message expected = played[i];
        if (expected[0] == 0x90)
            expected[2] = 50;
        ASSERT_EQ(received[before + i], expected) << "message " << i;
    }
    EXPECT_TRUE(std::filesystem::exists(one / "Kshape.ini"));

    EXPECT_EQ(a.Stop(SIGTERM), 0);
    EXPECT_EQ(b.Stop(SIGTERM), 0);
}

// Without NSM_URL nothing changes; with one that names no server, the program says so and runs
// as it always does.
TEST_F(Session, AServerThatDoesNotAnswerLeavesItRunningAsAlways)
{
    ::setenv("NSM_URL", "osc.udp://127.0.0.1:9/", 1);  // the discard port: nobody answers
    ChildProcess tapbox({TAPBOX_PATH}, home.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([&] { return tapbox.Output().find("MIDI backend") != std::string::npos || tapbox.Exited(); },
                          std::chrono::seconds(30)))
        << tapbox.Output();
    EXPECT_NE(tapbox.Output().find("the session server did not answer: running without a session"), std::string::npos)
        << tapbox.Output();
    EXPECT_TRUE(WaitUntil([&] { return JackClient("keyshaper"); }, std::chrono::seconds(10)));
    EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
}

} // namespace
