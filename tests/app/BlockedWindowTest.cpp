// No note waits for the window: on a private JACK server (realtime where the machine allows it),
// a note every other cycle comes back within a period of its usual round trip while the window
// thread is held for two seconds, in a different way for each case.
#include "JackMetronome.h"
#include "JackPeer.h"
#include "JackProbe.h"
#include "PrivateJackServer.h"
#include "WakeUpProbe.h"
#include "ProgramFixture.h"
#include "app/life/DataFolder.h"
#include "platform/midi/MidiApi.h"

#include <QMenu>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct HoldingTheWindow {
    const char* name;
    // Holds the window thread, as the program does it for the user's action.
    std::function<void(TempFolder&)> hold;
};

// Sleeps through every paint of the window it watches: a paint that takes two seconds.
class SlowPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            std::this_thread::sleep_for(std::chrono::seconds(2));
        return false;
    }
};

const HoldingTheWindow Holds[] = {
    {"SettingsWrite",
     [](TempFolder&) {
         // Binding the curve to the keyboard writes the settings once, its fsync two seconds.
         ::setenv("KS_TEST_FSYNC_DELAY_MS", "2000", 1);
         Form1->BindCurve->trigger();
         ::unsetenv("KS_TEST_FSYNC_DELAY_MS");
     }},
    {"CurveSave",
     [](TempFolder& folder) {
         ::setenv("KS_TEST_FSYNC_DELAY_MS", "2000", 1);
         Answered(Form1->dlgsave, TVelocityFileDialog::Kind::Save, Form1).AnswerWith([&] { return std::optional(folder.file("saved.vel")); });
         Form1->Save1->trigger();
         ::unsetenv("KS_TEST_FSYNC_DELAY_MS");
     }},
    {"CurvesMenuOverASlowFolder",
     [](TempFolder&) {
         std::filesystem::create_directories(UserCurveFolder());
         ::setenv("KS_TEST_SLOW_FOLDER", UserCurveFolder().c_str(), 1);
         ::setenv("KS_TEST_SLOW_FOLDER_MS", "2000", 1);
         Form1->Curves->popup(Form1->geometry().center());  // lists the folders as it opens
         Form1->Curves->hide();
         ::unsetenv("KS_TEST_SLOW_FOLDER");
     }},
    {"LongPaint",
     [](TempFolder&) {
         SlowPaint slow;
         Form1->installEventFilter(&slow);
         Form1->repaint();
         Form1->removeEventFilter(&slow);
     }},
};

class BlockedWindow : public ProgramTest, public testing::WithParamInterface<HoldingTheWindow> {};

// A note's round trip in frames, from the frame it left the keyboard to the frame it reached the synth.
std::map<std::size_t, long> RoundTrips(const JackMetronome& keyboard, const JackPeer& synth)
{
    std::map<std::size_t, long> trips;
    for (const JackPeer::TimedMessage& m : synth.ReceivedTimed())
        if (m.message.size() == 3 && (m.message[0] & 0xF0) == 0x90) {
            const std::size_t n = JackMetronome::NumberOf(m.message[0], m.message[1]);
            if (n < keyboard.Played())
                trips[n] = static_cast<long>(m.cycle + m.frame) - static_cast<long>(keyboard.LeftAt(n));
        }
    return trips;
}

TEST_P(BlockedWindow, NoNoteWaitsForIt)
{
    constexpr int Attempts = 3;
    bool judged = false;
    int lostAttempts = 0;  // a note missing with no late cycle and no late wake-up near it
    for (int attempt = 1; attempt <= Attempts && !judged && lostAttempts < 2; ++attempt) {
        PrivateJackServer server(256);
        ASSERT_TRUE(server.Running()) << server.Log();
        // The program leaves the server before it stops, however the attempt ends: a libjack
        // client that outlives its server crashes when it is closed after the next server's
        // clients have opened in this process.
        const std::unique_ptr<PrivateJackServer, std::function<void(PrivateJackServer*)>> leaving(&server, [&](PrivateJackServer*) {
            application.reset();
            UseMidiBackend("virtual");
        });
        JackMetronome keyboard("keyboard");
        JackPeer synth("synth");
        ASSERT_TRUE(keyboard.Ready() && synth.Ready());
        // A quarter period: the time the program takes at most to answer within a cycle.
        const auto share = std::chrono::microseconds(keyboard.Period() * 250'000 / jack_get_sample_rate(keyboard.Client()));
        const WakeUpProbe machine(keyboard.Client(), share);
        Settings("[midiport]\nmidiIn=keyboard:out\nmidiOut=synth:in\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() + "\n");
        application = std::make_unique<TApplication>();
        application->Title = "Keyshaper";
        application->SetMessageBoxes(false);
        bool joined = false;
        OnMidiThread([&] { joined = UseMidiBackend("jack"); });
        ASSERT_TRUE(joined);
        CreateKeyshaperForms(*application);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return KeyshaperWired("keyboard:out", "synth:in"); }, 20'000)) << Printed();

        keyboard.Play(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return RoundTrips(keyboard, synth).size() >= 50; }, 20'000));
        // The graph shows a new wire before the cycles carry it: what was played before the first
        // note came back says nothing of the program, and is left out.
        const std::size_t first = RoundTrips(keyboard, synth).begin()->first;
        std::vector<long> before;
        for (const auto& [n, trip] : RoundTrips(keyboard, synth))
            before.push_back(trip);
        std::nth_element(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(before.size() / 2), before.end());
        const long usual = before[before.size() / 2];

        const std::size_t playedBefore = keyboard.Played();
        const Clock::time_point start = Clock::now();
        GetParam().hold(folder);
        const auto held = Clock::now() - start;
        const std::size_t playedWhileHeld = keyboard.Played() - playedBefore;
        EXPECT_GE(held, std::chrono::milliseconds(1900)) << "the window thread was not held";
        const std::size_t until = keyboard.Played() + 50;
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.Played() >= until; }, 20'000));
        keyboard.Play(false);
        const std::size_t played = keyboard.Played();
        [[maybe_unused]] const bool allBack = QTest::qWaitFor([&] { return RoundTrips(keyboard, synth).size() >= played - first; }, 10'000);
        const auto trips = RoundTrips(keyboard, synth);

        // A late or missing note is the program's unless the server reported a late cycle (which
        // may lose what the clients wrote in it), or the machine kept a thread like the program's
        // MIDI thread waiting, near its way through. The program is judged on the notes the
        // machine left alone: one that waited for the window cannot have come back on time while
        // the window was held.
        const long period = keyboard.Period();
        std::vector<jack_nframes_t> stalls = keyboard.LateCycles();
        const std::vector<jack_nframes_t> lateWakeUps = machine.LateWakeUps();
        stalls.insert(stalls.end(), lateWakeUps.begin(), lateWakeUps.end());
        const auto nearAStall = [&](std::size_t n, long trip) {
            const long left = static_cast<long>(keyboard.LeftAt(n));
            return std::any_of(stalls.begin(), stalls.end(), [&](jack_nframes_t at) {
                return static_cast<long>(at) >= left - 2 * period && static_cast<long>(at) <= left + trip + period;
            });
        };
        // No later than the machine kept a thread like the program's MIDI thread waiting, at its
        // worst in this attempt: the machine's lateness, not the window's (which is seconds).
        const long machineWorst = static_cast<long>(machine.Worst().count() * jack_get_sample_rate(keyboard.Client()) / 1'000'000);
        std::size_t slow = 0, excused = 0, onTimeWhileHeld = 0, lostNearAStall = 0;
        long worst = 0;
        std::string missing;
        for (std::size_t n = first; n < played; ++n) {
            const auto trip = trips.find(n);
            if (trip == trips.end()) {
                if (nearAStall(n, 4 * period))
                    ++lostNearAStall;
                else
                    missing += " " + std::to_string(n);
            } else if (trip->second <= usual + period) {
                onTimeWhileHeld += n >= playedBefore && n < playedBefore + playedWhileHeld;
            } else if (trip->second <= usual + period + machineWorst || nearAStall(n, trip->second)) {
                ++excused;
            } else {
                ++slow;
                worst = std::max(worst, trip->second);
            }
        }
        std::printf("[ MEASURED ] %s: %zu notes, %zu while the window was held %.2f s (%zu of them on time); usual round "
                    "trip %ld frames; %zu later than a period more, %zu of them near a late cycle (%zu) or a wake-up later "
                    "than %lld us (%zu, the worst %lld us); %zu lost near one\n",
                    GetParam().name, played, playedWhileHeld, std::chrono::duration<double>(held).count(), onTimeWhileHeld,
                    usual, slow + excused, excused, keyboard.LateCycles().size(), static_cast<long long>(share.count()),
                    lateWakeUps.size(), static_cast<long long>(machine.Worst().count()), lostNearAStall);
        if (!missing.empty()) {
            // Nothing the machine did explains it: the program lost the note. Once may be a
            // cause not yet seen in the server; twice is the program's.
            ++lostAttempts;
            std::printf("[ LOST     ] %zu of %zu notes came back, missing far from any late cycle:%s\n", trips.size(),
                        played - first, missing.c_str());
            continue;
        }
        EXPECT_EQ(slow, 0u) << "worst round trip " << worst << " frames against a usual " << usual;
        if (onTimeWhileHeld > 100) {
            judged = true;
        } else {
            std::printf("[ RETRY    ] the machine held back all but %zu of the notes played while the window was held: "
                        "once more on a fresh server\n",
                        onTimeWhileHeld);
        }
    }
    EXPECT_LT(lostAttempts, 2) << "notes went missing, with no late cycle or late wake-up near them, in two attempts";
    EXPECT_TRUE(judged) << "no attempt of " << Attempts << " kept its cycles: the machine is too loaded to judge";
}

INSTANTIATE_TEST_SUITE_P(Holds, BlockedWindow, testing::ValuesIn(Holds),
                         [](const testing::TestParamInfo<HoldingTheWindow>& hold) { return std::string(hold.param.name); });

} // namespace
