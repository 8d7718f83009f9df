// tapbox started as a user would, between a sender of the test's own and jack_midi_dump, on a
// private JACK server: the bytes that reach the sink, then the settings written back at SIGTERM.
#include "JackExchange.h"
#include "JackPeer.h"
#include "JackProbe.h"
#include "PrivateJackServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <jack/metadata.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>

#include <sched.h>

namespace {

using Message = JackPeer::Message;

// What StartTapbox sends until the path carries it (control change 119 on channel 1, which no
// case sends): left out of what the cases judge.
bool IsProbe(const Message& m) { return m.size() == 3 && m[0] == 0xB0 && m[1] == 119; }

// The bytes of each event jack_midi_dump printed: "  64: 90 3c 40 note on ...", probes left out.
std::vector<Message> DumpedMessages(const std::string& text)
{
    std::vector<Message> messages;
    std::istringstream lines(text);
    std::string line;
    auto isHexByte = [](const std::string& t) { return t.size() == 2 && std::isxdigit(t[0]) && std::isxdigit(t[1]); };
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon)
            continue;
        Message m;
        std::istringstream tokens(line.substr(colon + 1));
        std::string token;
        while (tokens >> token && isHexByte(token))
            m.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
        if (!m.empty() && !IsProbe(m))
            messages.push_back(m);
    }
    return messages;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << server.Log();
        ASSERT_TRUE(sender.Ready());
        std::string curve;
        for (int v = 0; v < 128; ++v)
            curve += std::to_string(127 - v) + "\r\n";  // loud is soft and soft is loud
        curveFile = config.write("upside-down.vel", curve);
        dump = std::make_unique<ChildProcess>(std::vector<std::string>{"jack_midi_dump", "dump"}, config.file("dump.txt"));
        ASSERT_TRUE(WaitForJackPorts({"dump:input"}));
    }

    // `more` follows the designed keys in the settings file (a section of bindings, say).
    std::unique_ptr<ChildProcess> StartTapbox(const std::string& mode, const std::string& input = "sender:out",
                                              const std::string& more = "", bool wired = true)
    {
        std::filesystem::create_directories(config.file("keyshaper"));
        config.write("keyshaper/Kshape.ini", "[midiport]\nmidiIn=" + input + "\nmidiOut=dump:input\n[mode]\nvelmode=" + mode +
                                                 "\nvelfile=" + curveFile + "\n" + more);
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("KEYSHAPER_MIDI", "jack", 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        auto tapbox = std::make_unique<ChildProcess>(std::vector<std::string>{TAPBOX_PATH}, config.file("tapbox.txt"));
        if (!wired)
            return tapbox;  // the case waits for what it needs
        EXPECT_TRUE(WaitUntil([&] { return KeyshaperWired(input.c_str(), "dump:input"); }, std::chrono::seconds(30)))
            << tapbox->Output();
        if (input == "sender:out") {
            // The graph shows a wire before the cycles carry it: the sender's probes go until one
            // comes through, so that nothing a case sends is lost to a wire not yet live.
            const auto probes = [&] {
                const std::string printed = dump->Output();
                std::size_t count = 0;
                for (std::size_t at = 0; (at = printed.find(": b0 77 ", at)) != std::string::npos; ++at)
                    ++count;
                return count;
            };
            const std::size_t probesBefore = probes();
            const auto probed = [&] { return probes() > probesBefore; };
            EXPECT_TRUE(WaitUntil(
                [&] {
                    sender.Send({{0xB0, 119, 0}});
                    return WaitUntil(probed, std::chrono::milliseconds(100));
                },
                std::chrono::seconds(20)))
                << tapbox->Output() << dump->Output();
        } else {
            // The output component counts as open only once its open call has returned.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return tapbox;
    }

    std::vector<Message> Dumped(std::size_t count)
    {
        std::vector<Message> got;
        WaitUntil([&] { return (got = DumpedMessages(dump->Output())).size() >= count; });
        return got;
    }

    PrivateJackServer server;
    JackPeer sender{"sender", 2};
    TempFolder config;
    std::string curveFile;
    std::unique_ptr<ChildProcess> dump;
};

TEST_F(EndToEnd, CurveAppliedInBothModesEverythingElseUnchangedSettingsWrittenBack)
{
    std::vector<Message> sent, expectedPiano, expectedSynth;
    for (const int velocity : {0, 1, 2, 64, 100, 127}) {
        const auto v = static_cast<std::uint8_t>(velocity);
        sent.push_back({0x90, 60, v});
        const auto mapped = static_cast<std::uint8_t>(127 - v);
        expectedPiano.push_back({0x90, 60, v < 2 ? std::uint8_t{0} : mapped});
        expectedSynth.push_back({0x90, 60, v == 0 ? std::uint8_t{0} : mapped});
    }
    const std::vector<Message> unchanged{{0x80, 60, 64}, {0xB0, 7, 100}, {0xE0, 0, 64}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}};
    sent.insert(sent.end(), unchanged.begin(), unchanged.end());
    expectedPiano.insert(expectedPiano.end(), unchanged.begin(), unchanged.end());
    expectedSynth.insert(expectedSynth.end(), unchanged.begin(), unchanged.end());

    auto tapbox = StartTapbox("Piano");
    std::size_t sentBefore = sender.SentCount();  // StartTapbox's probes
    sender.Send(sent);
    ASSERT_TRUE(WaitUntil([&] { return sender.SentCount() == sentBefore + sent.size(); }));
    EXPECT_EQ(Dumped(sent.size()), expectedPiano) << dump->Output() << tapbox->Output();

    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
    const std::string settings = TempFolder::read(config.file("keyshaper/Kshape.ini"));
    EXPECT_EQ(settings, "[midiport]\nmidiIn=sender:out\nmidiOut=dump:input\n[mode]\nvelmode=Piano\nvelfile=" + curveFile + "\n");

    // Synth mode: velocity 1 goes through the curve too.
    tapbox = StartTapbox("Synth");
    const std::size_t before = DumpedMessages(dump->Output()).size();
    sentBefore = sender.SentCount();
    sender.Send(sent);
    ASSERT_TRUE(WaitUntil([&] { return sender.SentCount() == sentBefore + sent.size(); }));
    std::vector<Message> all = Dumped(before + sent.size());
    ASSERT_GE(all.size(), before + sent.size());
    EXPECT_EQ(std::vector<Message>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expectedSynth)
        << dump->Output();
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
}

// Notes still held, and a held pedal, when tapbox ends: the synth hears them end.
TEST_F(EndToEnd, HeldNotesAndThePedalEndOnTheSynthWhenTapboxEnds)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        auto tapbox = StartTapbox("Synth");
        const std::size_t before = DumpedMessages(dump->Output()).size();
        const std::vector<Message> held{{0x90, 60, 100}, {0x91, 64, 100}, {0x9F, 36, 100}, {0xB0, 64, 127}};
        const std::size_t sentBefore = sender.SentCount();
        sender.Send(held);
        ASSERT_TRUE(WaitUntil([&] { return sender.SentCount() == sentBefore + held.size(); }));
        ASSERT_GE(Dumped(before + held.size()).size(), before + held.size()) << dump->Output();
        EXPECT_EQ(tapbox->Stop(signal), 0) << tapbox->Output();
        const std::vector<Message> silencing{{0x80, 60, 64}, {0xB0, 64, 0}, {0x81, 64, 64}, {0x8F, 36, 64}};
        std::vector<Message> all = Dumped(before + held.size() + silencing.size());
        ASSERT_GE(all.size(), before + held.size()) << dump->Output();
        EXPECT_EQ(std::vector<Message>(all.begin() + static_cast<std::ptrdiff_t>(before + held.size()), all.end()),
                  silencing)
            << "signal " << signal << "\n"
            << dump->Output();
    }
}

// The release and pressure curves named in the settings map every note-off's velocity and every
// pressure value on the live path, each by its own curve; one that cannot be loaded is told and
// its values pass as played.
TEST_F(EndToEnd, ReleaseAndPressureGoThroughTheirCurves)
{
    std::string half, doubled;
    for (int v = 0; v < 128; ++v) {
        half += std::to_string(v / 2) + "\r\n";
        doubled += std::to_string(std::min(127, v * 2 + 1)) + "\r\n";
    }
    const std::string release = config.write("half.vel", half), pressure = config.write("doubled.vel", doubled);
    auto tapbox = StartTapbox("Synth", "sender:out", "releasefile=" + release + "\npressurefile=" + pressure + "\n");
    const std::size_t before = DumpedMessages(dump->Output()).size();
    sender.Send({{0x80, 60, 64}, {0x81, 61, 127}, {0x90, 62, 0}, {0xD0, 10}, {0xA3, 60, 70}, {0xB0, 88, 5}, {0x80, 60, 64},
                 {0xB0, 7, 100}, {0x90, 60, 64}});
    const std::vector<Message> expected{{0x80, 60, 32}, {0x81, 61, 63}, {0x90, 62, 0},  {0xD0, 21},    {0xA3, 60, 127},
                                        {0xB0, 88, 5},  {0x80, 60, 32}, {0xB0, 7, 100}, {0x90, 60, 63}};
    std::vector<Message> all = Dumped(before + expected.size());
    ASSERT_GE(all.size(), before) << dump->Output();
    EXPECT_EQ(std::vector<Message>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expected)
        << dump->Output() << tapbox->Output();
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
    const std::string saved = TempFolder::read(config.file("keyshaper/Kshape.ini"));
    EXPECT_NE(saved.find("releasefile=" + release), std::string::npos) << saved;

    auto missing = StartTapbox("Synth", "sender:out", "releasefile=" + config.file("gone.vel") + "\n");
    EXPECT_TRUE(WaitUntil([&] { return missing->Output().find("gone.vel") != std::string::npos; })) << missing->Output();
    const std::size_t again = DumpedMessages(dump->Output()).size();
    sender.Send({{0x80, 60, 64}});
    all = Dumped(again + 1);
    ASSERT_EQ(all.size(), again + 1) << dump->Output();
    EXPECT_EQ(all.back(), (Message{0x80, 60, 64})) << "a release curve that cannot be loaded plays as played";
    EXPECT_EQ(missing->Stop(SIGTERM), 0);
}

// A 14-bit prefix still waiting for its note-on when tapbox ends leaves unchanged before the
// output closes, with no note held as with one.
TEST_F(EndToEnd, PrefixesStillWaitingLeaveWhenTapboxEnds)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        auto tapbox = StartTapbox("Synth");
        const std::size_t before = DumpedMessages(dump->Output()).size();
        const std::size_t sentBefore = sender.SentCount();
        sender.Send({{0xB0, 88, 64}, {0xC1, 5}, {0xB2, 88, 17}});
        ASSERT_TRUE(WaitUntil([&] { return sender.SentCount() == sentBefore + 3; }));
        ASSERT_GE(Dumped(before + 1).size(), before + 1) << "the program change on channel 2 passes at once";
        EXPECT_EQ(tapbox->Stop(signal), 0) << tapbox->Output();
        std::vector<Message> all = Dumped(before + 3);
        ASSERT_GE(all.size(), before + 1) << dump->Output();
        EXPECT_EQ(std::vector<Message>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  (std::vector<Message>{{0xC1, 5}, {0xB0, 88, 64}, {0xB2, 88, 17}}))
            << "signal " << signal << "\n" << dump->Output() << tapbox->Output();
    }
}

// More notes in one event than the input's queue holds: what was lost is named at the end.
TEST_F(EndToEnd, WhatTheInputsQueueLostIsNamedAtTheEnd)
{
    auto tapbox = StartTapbox("Synth");
    Message flood;
    for (int i = 0; i < 2000; ++i) {
        const auto note = static_cast<std::uint8_t>(i % 128);
        flood.insert(flood.end(), {0x90, note, 64});
    }
    const std::size_t sentBefore = sender.SentCount();
    sender.Send({flood});
    ASSERT_TRUE(WaitUntil([&] { return sender.SentCount() == sentBefore + 1; }));
    ASSERT_TRUE(WaitUntil([&] { return DumpedMessages(dump->Output()).size() > 100; })) << dump->Output();
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0) << tapbox->Output();
    const std::string said = tapbox->Output();
    const auto at = said.find(" messages from sender:out were lost: the input's queue was full");
    ASSERT_NE(at, std::string::npos) << said;
    const auto start = said.rfind(' ', at - 1);
    EXPECT_GT(std::stoul(said.substr(start + 1, at - start - 1)), 0u) << said;
}

// A keyboard whose client lists its port before it is active (JACK refuses to wire a port of an
// inactive client): the program tries again, and the keyboard is wired once it is active.
TEST_F(EndToEnd, AKeyboardThatListsItsPortBeforeItIsActiveIsWiredOnceItIs)
{
    auto tapbox = StartTapbox("Synth", "late:out", "", false);
    ASSERT_TRUE(WaitUntil([&] { return tapbox->Output().find("in: late:out (absent)") != std::string::npos; },
                          std::chrono::seconds(20)))
        << tapbox->Output();
    jack_client_t* late = jack_client_open("late", JackNoStartServer, nullptr);
    ASSERT_NE(late, nullptr);
    ASSERT_NE(jack_port_register(late, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return tapbox->Output().find("late:out is there") != std::string::npos; },
                          std::chrono::seconds(20)))
        << tapbox->Output();
    ASSERT_EQ(jack_activate(late), 0);
    EXPECT_TRUE(WaitUntil([] { return KeyshaperWired("late:out", "dump:input"); }, std::chrono::seconds(20)))
        << tapbox->Output();
    jack_client_close(late);
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
}

// A connection made by hand to keyshaper's output stays through the keyboard going and coming back.
TEST_F(EndToEnd, HandMadeWiringSurvivesTheKeyboardComingBack)
{
    JackPeer second{"second"};
    ASSERT_TRUE(second.Ready());
    auto keyboard = std::make_unique<JackPeer>("keyboard", 2);
    ASSERT_TRUE(keyboard->Ready());
    auto tapbox = StartTapbox("Synth", "keyboard:out");
    ASSERT_TRUE(LookAtJack([](jack_client_t* c) { return jack_connect(c, "keyshaper:midi_out", "second:in") == 0; }));
    const auto handWired = [] {
        return LookAtJack([](jack_client_t* c) {
            const jack_port_t* out = jack_port_by_name(c, "keyshaper:midi_out");
            return out && jack_port_connected_to(out, "second:in");
        });
    };
    ASSERT_TRUE(WaitUntil(handWired));

    keyboard.reset();  // unplugged
    ASSERT_TRUE(WaitForJackPorts({"keyboard:out"}, false));
    keyboard = std::make_unique<JackPeer>("keyboard", 2);  // and plugged in again
    ASSERT_TRUE(keyboard->Ready());
    ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("keyboard:out", "dump:input"); }, std::chrono::seconds(30)))
        << tapbox->Output();
    EXPECT_TRUE(handWired()) << tapbox->Output();

    // Both synths hear the keyboard that came back, through the curve.
    keyboard->Send({{0x90, 60, 100}});
    WaitUntil([&] { return !second.Received().empty(); });
    EXPECT_EQ(second.Received(), (std::vector<Message>{{0x90, 60, 27}}));
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
}

// 14-bit velocity through the real program: through the upside-down curve (entry v is 127 - v) a
// pair lands between two entries; a prefix alone in its cycle waits for the note-on of a later
// one; a prefix that a control change follows passes unchanged.
TEST_F(EndToEnd, HighResolutionVelocityPairsGoThroughTheCurve)
{
    auto tapbox = StartTapbox("Synth");
    const std::size_t sentBefore = sender.SentCount();  // StartTapbox's probes
    sender.Send({{0xB0, 88, 64}, {0x90, 60, 64}, {0xB0, 88, 10}, {0xB0, 7, 100}});
    ASSERT_TRUE(WaitUntil([&] { return sender.SentCount() == sentBefore + 4; }));
    sender.Send({{0xB0, 88, 32}});
    ASSERT_TRUE(WaitUntil([&] { return sender.SentCount() == sentBefore + 5; }));
    ASSERT_EQ(Dumped(4).size(), 4u) << dump->Output();
    sender.Send({{0x90, 61, 100}});
    // 64 + 64/128 between 63 and 62: 62 + 64/128; 100 + 32/128 between 27 and 26: 26 + 96/128.
    EXPECT_EQ(Dumped(6), (std::vector<Message>{{0xB0, 88, 64}, {0x90, 60, 62}, {0xB0, 88, 10}, {0xB0, 7, 100},
                                               {0xB0, 88, 96}, {0x90, 61, 26}}))
        << dump->Output() << tapbox->Output();
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
}

// Two keyboards with curves of their own: the wired one's curve loads at start-up, stays through
// an unplug and a replug, and the other's loads once it is the keyboard.
TEST_F(EndToEnd, EachKeyboardBringsItsBoundCurve)
{
    const auto divided = [&](int by) {
        std::string text;
        for (int v = 0; v < 128; ++v)
            text += std::to_string(v / by) + "\r\n";
        return config.write("by-" + std::to_string(by) + ".vel", text);
    };
    const std::string bindings = "[keyboards]\ncount=2\nkeyboard1=kbd-a:out\ncurve1=" + divided(2) +
                                 "\nkeyboard2=kbd-b:out\ncurve2=" + divided(4) + "\n";
    auto a = std::make_unique<JackPeer>("kbd-a", 2);
    auto b = std::make_unique<JackPeer>("kbd-b", 2);
    ASSERT_TRUE(a->Ready() && b->Ready());
    auto tapbox = StartTapbox("Synth", "kbd-b:out", bindings);
    b->Send({{0x90, 60, 100}});
    EXPECT_EQ(Dumped(1), (std::vector<Message>{{0x90, 60, 25}})) << "kbd-b's curve, not the saved one" << tapbox->Output();

    b.reset();  // unplugged
    ASSERT_TRUE(WaitForJackPorts({"kbd-b:out"}, false));
    b = std::make_unique<JackPeer>("kbd-b", 2);
    ASSERT_TRUE(b->Ready());
    ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("kbd-b:out", "dump:input"); }, std::chrono::seconds(30)));
    b->Send({{0x90, 60, 100}});
    // The note held when the keyboard went is ended as its port closed.
    EXPECT_EQ(Dumped(3), (std::vector<Message>{{0x90, 60, 25}, {0x80, 60, 64}, {0x90, 60, 25}}));
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);  // and ends the note held again

    tapbox = StartTapbox("Synth", "kbd-a:out", bindings);
    a->Send({{0x90, 60, 100}});
    EXPECT_EQ(Dumped(5).back(), (Message{0x90, 60, 50})) << dump->Output() << tapbox->Output();
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
}

// A keyboard is the device its port says it is (the pretty name an ALSA bridge gives its port):
// plugged in again under another port's name, it is wired again and brings its bound curve. The
// program's own ports read well in a patchbay.
TEST_F(EndToEnd, AKeyboardIsKnownByItsDeviceWhateverItsPortIsCalled)
{
    const auto named = [](JackPeer& peer, const char* port, const char* pretty) {
        jack_port_t* p = jack_port_by_name(peer.Client(), port);
        return p && jack_set_property(peer.Client(), jack_port_uuid(p), JACK_METADATA_PRETTY_NAME, pretty, "text/plain") == 0;
    };
    std::string half;
    for (int v = 0; v < 128; ++v)
        half += std::to_string(v / 2) + "\r\n";
    const std::string bindings = "[keyboards]\ncount=1\nkeyboard1=kbd-a:out\ncurve1=" + config.write("half.vel", half) + "\n";
    auto keyboard = std::make_unique<JackPeer>("kbd-a", 2);
    ASSERT_TRUE(keyboard->Ready());
    ASSERT_TRUE(named(*keyboard, "kbd-a:out", "Stage Piano MIDI 1"));
    auto tapbox = StartTapbox("Synth", "kbd-a:out", bindings);
    keyboard->Send({{0x90, 60, 100}});
    EXPECT_EQ(Dumped(1), (std::vector<Message>{{0x90, 60, 50}})) << tapbox->Output();
    // A binding of the old form learns its device once the keyboard is wired.
    EXPECT_TRUE(WaitUntil([&] { return TempFolder::read(config.file("keyshaper/Kshape.ini")).find("device1=Stage Piano MIDI 1") !=
                                       std::string::npos; }))
        << TempFolder::read(config.file("keyshaper/Kshape.ini"));

    const auto property = [&](const char* port, const char* key) {
        std::string text;
        char* value = nullptr;
        char* type = nullptr;
        if (jack_port_t* p = jack_port_by_name(sender.Client(), port);
            p && jack_get_property(jack_port_uuid(p), key, &value, &type) == 0 && value)
            text = value;
        jack_free(value);
        jack_free(type);
        return text;
    };
    EXPECT_EQ(property("keyshaper:midi_in", JACK_METADATA_PRETTY_NAME), "Keyshaper in");
    EXPECT_EQ(property("keyshaper:midi_out", JACK_METADATA_PRETTY_NAME), "Keyshaper out");
    EXPECT_EQ(property("keyshaper:midi_in", JACK_METADATA_PORT_GROUP), "Keyshaper");
    EXPECT_EQ(property("keyshaper:midi_out", JACK_METADATA_PORT_GROUP), "Keyshaper");
    EXPECT_EQ(property("keyshaper:midi_in", JACK_METADATA_ORDER), "1");
    EXPECT_EQ(property("keyshaper:midi_out", JACK_METADATA_ORDER), "2");

    keyboard.reset();  // unplugged, and plugged in again after another device took its number
    ASSERT_TRUE(WaitForJackPorts({"kbd-a:out"}, false));
    keyboard = std::make_unique<JackPeer>("kbd-c", 2);
    ASSERT_TRUE(keyboard->Ready());
    ASSERT_TRUE(named(*keyboard, "kbd-c:out", "Stage Piano MIDI 1"));
    ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("kbd-c:out", "dump:input"); }, std::chrono::seconds(30))) << tapbox->Output();
    keyboard->Send({{0x90, 62, 100}});
    EXPECT_EQ(Dumped(3).back(), (Message{0x90, 62, 50})) << "its bound curve, found by its device" << dump->Output();
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
    const std::string settings = TempFolder::read(config.file("keyshaper/Kshape.ini"));
    EXPECT_NE(settings.find("midiIn=kbd-c:out"), std::string::npos) << settings;
    EXPECT_NE(settings.find("midiInDevice=Stage Piano MIDI 1"), std::string::npos) << settings;
}

// A cycle the server reports late is counted where the player sees it (here, headless, on stderr).
TEST_F(EndToEnd, TheServersLateCyclesAreCounted)
{
    auto tapbox = StartTapbox("Synth");
    // The count runs from the program's start, and a busy server may be late before the stall:
    // what is judged is what the count gained across it.
    const auto lastCount = [&]() -> std::optional<int> {
        const std::string printed = tapbox->Output();
        const auto at = printed.rfind("late cycles: ");
        if (at == std::string::npos)
            return std::nullopt;
        return std::stoi(printed.substr(at + 13));
    };
    ASSERT_TRUE(WaitUntil([&] { return lastCount().has_value(); })) << tapbox->Output();
    const int before = *lastCount();
    const std::size_t xrunsBefore = sender.Xruns();
    sender.Stall(std::chrono::milliseconds(100));  // twenty periods
    EXPECT_TRUE(WaitUntil([&] { return sender.Xruns() > xrunsBefore; })) << server.Log();
    EXPECT_TRUE(WaitUntil([&] { return lastCount() > before; })) << "from " << before << ":\n" << tapbox->Output();
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
}

// A chosen port that is renamed is one that went; renamed back, it is wired again.
TEST_F(EndToEnd, ARenamedPortIsFollowed)
{
    JackPeer keyboard("keyboard", 2);
    ASSERT_TRUE(keyboard.Ready());
    auto tapbox = StartTapbox("Synth", "keyboard:out");
    ASSERT_TRUE(keyboard.RenameOut("renamed"));
    EXPECT_TRUE(WaitUntil([&] { return tapbox->Output().find("in: keyboard:out (absent)") != std::string::npos; }))
        << tapbox->Output();
    ASSERT_TRUE(keyboard.RenameOut("out"));
    ASSERT_TRUE(WaitForJackPorts({"keyboard:out"}));
    EXPECT_TRUE(WaitUntil([&] { return tapbox->Output().find("keyboard:out is there: wired to it") != std::string::npos; }))
        << tapbox->Output();
    EXPECT_TRUE(WaitUntil([] { return KeyshaperWired("keyboard:out", "dump:input"); }));
    EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
}

struct RealtimeThread {
    std::string name;
    int tid;
    int priority;
};

// A first start, with an empty settings folder and nothing chosen, opens Keyshaper's own ports
// unconnected, so that a patchbay or jack_connect finds something to wire; wired by hand, what is
// played passes at once.
TEST(EndToEndFirstStart, OpensItsOwnPortsWithNothingChosen)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    JackPeer peer("peer");
    ASSERT_TRUE(peer.Ready());
    TempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitForJackPorts({"keyshaper:midi_in", "keyshaper:midi_out"}, true,
                          std::chrono::seconds(30)))
        << tapbox.Output();
    EXPECT_TRUE(LookAtJack([](jack_client_t* c) {
        return jack_port_connected(jack_port_by_name(c, "keyshaper:midi_in")) == 0 &&
               jack_port_connected(jack_port_by_name(c, "keyshaper:midi_out")) == 0;
    })) << "nothing is wired for the user";
    ASSERT_TRUE(LookAtJack([](jack_client_t* c) {
        return jack_connect(c, "peer:out", "keyshaper:midi_in") == 0 && jack_connect(c, "keyshaper:midi_out", "peer:in") == 0;
    }));
    ASSERT_NO_FATAL_FAILURE(WaitForTheWires(peer, [&] { return tapbox.Output(); }));
    EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
}

// The threads of a process that run realtime (SCHED_FIFO or SCHED_RR).
std::vector<RealtimeThread> RealtimeThreads(int pid)
{
    std::vector<RealtimeThread> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const std::string stat = TempFolder::read(task.path() / "stat");
        // The name is between parentheses and may hold blanks; the policy is field 41.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        int priority = 0;
        for (int i = 3; i <= 41 && fields >> field; ++i) {
            if (i == 40)
                priority = std::stoi(field);
            if (i == 41 && (field == "1" || field == "2"))
                threads.push_back({stat.substr(stat.find('(') + 1, close - stat.find('(') - 1),
                                   std::stoi(task.path().filename().string()), priority});
        }
    }
    return threads;
}

// On a realtime server only JACK's process thread and the MIDI thread that answers it run
// realtime, the MIDI thread below JACK's; the window thread and Qt's helper threads do not.
TEST(EndToEndRealtime, TwoThreadsOfTapboxRunRealtime)
{
    if (!RealtimeAllowed())
        GTEST_SKIP() << "this machine allows no realtime scheduling (not root, no rtprio limit)";
    PrivateJackServer server{256, PrivateJackServer::Scheduling::Realtime};
    ASSERT_TRUE(server.Running()) << server.Log();
    JackPeer keyboard{"keyboard"}, synth{"synth"};
    ASSERT_TRUE(keyboard.Ready() && synth.Ready());
    TempFolder config;
    std::filesystem::create_directories(config.file("keyshaper"));
    config.write("keyshaper/Kshape.ini", "[midiport]\nmidiIn=keyboard:out\nmidiOut=synth:in\n");
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("KEYSHAPER_MIDI", "jack", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ChildProcess tapbox({TAPBOX_PATH}, config.file("tapbox.txt"));
    ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("keyboard:out", "synth:in"); }, std::chrono::seconds(30)))
        << tapbox.Output();
    keyboard.Send({{0x90, 60, 100}});
    ASSERT_TRUE(WaitUntil([&] { return !synth.Received().empty(); })) << tapbox.Output();
    const std::vector<RealtimeThread> realtime = RealtimeThreads(tapbox.Pid());
    std::string names;
    for (const RealtimeThread& thread : realtime)
        names += thread.name + " (priority " + std::to_string(thread.priority) + ") ";
    ASSERT_EQ(realtime.size(), 2u) << names;
    const auto midi = std::find_if(realtime.begin(), realtime.end(), [](const auto& t) { return t.name == "keyshaper-midi"; });
    ASSERT_NE(midi, realtime.end()) << names;
    const RealtimeThread& jack = realtime[midi == realtime.begin() ? 1 : 0];
    EXPECT_LT(midi->priority, jack.priority) << names;
    // What the MIDI thread starts is ordinary; the window thread is ordinary itself.
    EXPECT_EQ(::sched_getscheduler(midi->tid), SCHED_FIFO | SCHED_RESET_ON_FORK);
    EXPECT_EQ(::sched_getscheduler(tapbox.Pid()), SCHED_OTHER) << "the window thread";
    EXPECT_EQ(tapbox.Stop(SIGTERM), 0) << tapbox.Output();
}

} // namespace
