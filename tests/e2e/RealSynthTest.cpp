// The curve heard through a synthesizer nobody here wrote: FluidSynth on a private JACK server,
// its audio recorded. A key played at velocity v through tapbox must sound exactly as loud as the
// same key played straight into FluidSynth at curve[v] (FluidSynth's own velocity-to-loudness
// mapping is the same on both sides, so it cancels out of the comparison).
#include "CurveFileText.h"
#include "Jalv.h"
#include "JackPeer.h"
#include "JackProbe.h"
#include "JackRecorder.h"
#include "PrivateJackServer.h"
#include "TempFolder.h"
#include "velocity/KeyCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include <unistd.h>

namespace {

using Message = JackPeer::Message;

constexpr double Rate = 48000;
constexpr std::uint8_t Key = 60;
constexpr std::uint8_t ChurchOrgan = 19;  // General MIDI 20: a steady tone, no decay

class RealSynth : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << server.Log();
        ASSERT_TRUE(recorder.Ready());
        // Reverb and chorus off: each note's level is its own. The shell's port is this run's.
        const std::string port = std::to_string(20000 + ::getpid() % 10000);
        // FluidSynth links PulseAudio's library, which leaves a runtime folder and a link to it in
        // the home folder: it gets a home and a runtime folder of the test's own.
        const std::string home = config.path().string() + "/home", runtime = config.path().string() + "/runtime";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        synth = std::make_unique<ChildProcess>(
            std::vector<std::string>{"env", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "fluidsynth", "-i", "-s", "-q", "-a", "jack", "-m", "jack", "-r", "48000", "-R", "0",
                                     "-C", "0", "-g", "0.5", "-o", "audio.jack.id=fsynth", "-o", "midi.jack.id=fsynth",
                                     "-o", "shell.port=" + port, SoundFont},
            config.file("fluidsynth.txt"));
        ASSERT_TRUE(WaitForJackPorts({"fsynth:midi_00", "fsynth:left"}, true,
                              std::chrono::seconds(30)))
            << synth->Output();
        ASSERT_TRUE(LookAtJack([&](jack_client_t* c) {
            return jack_connect(c, "fsynth:left", recorder.PortName().c_str()) == 0 &&
                   jack_connect(c, "direct:out", "fsynth:midi_00") == 0;
        }));
        direct.Send({{0xC0, ChurchOrgan}});
        ASSERT_TRUE(WaitUntil([&] { return direct.SentCount() == 1; }));
    }
    void TearDown() override
    {
        if (tapbox)
            tapbox->Stop(SIGTERM);
        if (jalv)
            jalv->Stop(SIGTERM);
        if (synth) {
            // FluidSynth's shell server does not always end at once on SIGTERM.
            synth->Signal(SIGTERM);
            if (!WaitUntil([&] { return synth->Exited(); }, std::chrono::seconds(3)))
                synth->Signal(SIGKILL);
            synth->Wait();
        }
    }

    void StartTapbox(const std::string& mode, const std::string& curve, const std::string& moreSettings = {})
    {
        if (tapbox) {
            EXPECT_EQ(tapbox->Stop(SIGTERM), 0);
        }
        std::filesystem::create_directories(config.file("keyshaper"));
        config.write("keyshaper/Kshape.ini", "[midiport]\nmidiIn=keyboard:out\nmidiOut=fsynth:midi_00\n[mode]\nvelmode=" +
                                                 mode + "\nvelfile=" + curve + "\n" + moreSettings);
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("KEYSHAPER_MIDI", "jack", 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        tapbox = std::make_unique<ChildProcess>(std::vector<std::string>{TAPBOX_PATH}, config.file("tapbox.txt"));
        ASSERT_TRUE(WaitUntil([] { return KeyshaperWired("keyboard:out", "fsynth:midi_00"); }, std::chrono::seconds(30)))
            << tapbox->Output();
        // The output component counts as open only once its open call has returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // The plugin in jalv between the keyboard and the synth, in synth mode, with a state that
    // holds a curve file's values (jalv loads a state from a folder).
    void StartJalv(const std::string& preset, const std::string& keys = {})
    {
        const std::string folder =
            WriteCurveState(config, "state-" + preset, ReadCurveFile(std::string(KS_DATA_DIR "/") + preset + ".vel"), keys);
        tapbox.reset();
        const auto command = JalvCommand({"-l", folder, "-c", "piano=0"});
        jalv = std::make_unique<ChildProcess>(command, config.file("jalv-" + preset + ".txt"));
        ASSERT_TRUE(WaitForJackPorts({"kscurve:in", "kscurve:out"}, true,
                              std::chrono::seconds(30)))
            << jalv->Output();
        ASSERT_TRUE(WireWhenReady({{"keyboard:out", "kscurve:in"}, {"kscurve:out", "fsynth:midi_00"}})) << jalv->Output();
    }

    // The level of one note played by `player` at `velocity`, in dB against full scale: the RMS
    // of 150 ms of its steady part, from 50 ms after it began to sound; nothing when it never did.
    std::optional<double> Level(JackPeer& player, std::uint8_t velocity, std::uint8_t key = Key)
    {
        const std::size_t from = recorder.Frames();
        const std::size_t sent = player.SentCount();
        player.Send({{0x90, key, velocity}});
        const auto frames = [](double seconds) { return static_cast<std::size_t>(seconds * Rate); };
        EXPECT_TRUE(WaitUntil([&] { return recorder.Frames() >= from + frames(0.35); }, std::chrono::seconds(10)));
        player.Send({{0x80, key, 64}});
        direct.Send({{0xB0, 120, 0}});  // all sound off: the next note starts from silence
        WaitUntil([&] { return player.SentCount() >= sent + 2 && recorder.Frames() >= from + frames(0.5); });
        std::optional<std::size_t> onset;
        for (std::size_t f = from; f < from + frames(0.35) && !onset; ++f)
            if (std::abs(recorder.At(f)) > 1e-9f)  // FluidSynth writes floats: silence is 0
                onset = f;
        if (!onset)
            return std::nullopt;
        double sum = 0;
        const std::size_t begin = *onset + frames(0.05), end = begin + frames(0.15);
        for (std::size_t f = begin; f < end; ++f)
            sum += static_cast<double>(recorder.At(f)) * recorder.At(f);
        return 10 * std::log10(sum / static_cast<double>(end - begin));
    }

    // For every velocity, the note through `path` (tapbox or the plugin, set up for the curve
    // file `name`) against the same key played straight at curve[v].
    void ExpectLevelsAsTheCurveSays(const char* name, const char* path, ChildProcess& host)
    {
        const auto curve = ReadCurveFile(std::string(KS_DATA_DIR "/") + name + ".vel");
        for (const int v : {1, 8, 20, 40, 64, 90, 110, 127}) {
            const auto mapped = static_cast<std::uint8_t>(std::clamp(curve[static_cast<std::size_t>(v)], 0, 127));
            // A pair measured while the server reported late cycles (what the synth rendered, or
            // what the recorder took, may have been lost or repeated) is measured again.
            std::optional<double> through, straight;
            for (int attempt = 1; attempt <= 3; ++attempt) {
                const std::size_t late = keyboard.Xruns();
                through = Level(keyboard, static_cast<std::uint8_t>(v));
                straight = Level(direct, mapped);
                if (keyboard.Xruns() == late || (through && straight && std::abs(*through - *straight) <= 0.2))
                    break;
                std::printf("[ RETRY    ] %s at %d: the server reported late cycles while it was measured\n", name, v);
            }
            ASSERT_TRUE(through && straight) << name << " at " << v << ": no sound "
                                             << (through ? "straight" : path) << "\n"
                                             << synth->Output() << host.Output();
            std::printf("[ LEVEL    ] %s %3d -> %3d: %.2f dB %s, %.2f dB straight\n", name, v, mapped, *through, path,
                        *straight);
            EXPECT_NEAR(*through, *straight, 0.2) << name << " at velocity " << v << " " << path;
        }
    }

    // A key's level through `path` against the same key played straight at `straight`, in dB:
    // measured again while the server reported late cycles (which may lose a note, or lose or
    // repeat what the synth rendered), and when every attempt had them, the median of those that
    // sounded.
    std::optional<double> KeyAgainstStraight(std::uint8_t key, std::uint8_t velocity, std::uint8_t straight, const char* path)
    {
        std::vector<double> spoiled;
        for (int attempt = 1; attempt <= 5; ++attempt) {
            const std::size_t late = keyboard.Xruns();
            const std::optional<double> through = Level(keyboard, velocity, key);
            const std::optional<double> reference = Level(direct, straight, key);
            const bool clean = keyboard.Xruns() == late;
            if (through && reference) {
                if (clean)
                    return *through - *reference;
                spoiled.push_back(*through - *reference);
            } else if (clean) {
                return std::nullopt;  // silent with no late cycle to blame
            }
            std::printf("[ RETRY    ] key %d %s: the server reported late cycles while it was measured\n", key, path);
        }
        if (spoiled.empty())
            return std::nullopt;
        std::nth_element(spoiled.begin(), spoiled.begin() + static_cast<std::ptrdiff_t>(spoiled.size() / 2), spoiled.end());
        return spoiled[spoiled.size() / 2];
    }

    static constexpr const char* SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    PrivateJackServer server;
    TempFolder config;
    JackRecorder recorder{"recorder", static_cast<std::size_t>(Rate * 240)};
    JackPeer direct{"direct", 4};
    JackPeer keyboard{"keyboard", 4};
    std::unique_ptr<ChildProcess> synth;
    std::unique_ptr<ChildProcess> tapbox;
    std::unique_ptr<ChildProcess> jalv;
};

TEST_F(RealSynth, ANoteThroughTapboxSoundsAsLoudAsTheCurveSays)
{
    ASSERT_TRUE(std::filesystem::exists(SoundFont)) << "timgm6mb-soundfont ships " << SoundFont;
    for (const char* name : {"linear", "soft", "hard"}) {
        ASSERT_NO_FATAL_FAILURE(StartTapbox("Synth", std::string(KS_DATA_DIR "/") + name + ".vel"));
        ASSERT_NO_FATAL_FAILURE(ExpectLevelsAsTheCurveSays(name, "through tapbox", *tapbox));
    }
    // Piano mode: the softest touch stays silent on the synth.
    ASSERT_NO_FATAL_FAILURE(StartTapbox("Piano", std::string(KS_DATA_DIR "/linear.vel")));
    EXPECT_FALSE(Level(keyboard, 1).has_value()) << "velocity 1 sounded in piano mode";
    EXPECT_TRUE(Level(keyboard, 2).has_value());
}

// The same through the plugin in jalv, with a state holding each shipped curve.
TEST_F(RealSynth, ANoteThroughThePluginSoundsAsLoudAsTheCurveSays)
{
    for (const char* name : {"linear", "soft", "hard"}) {
        ASSERT_NO_FATAL_FAILURE(StartJalv(name));
        ASSERT_NO_FATAL_FAILURE(ExpectLevelsAsTheCurveSays(name, "through the plugin", *jalv));
        EXPECT_EQ(jalv->Stop(SIGTERM), 0) << jalv->Output();
        jalv.reset();
    }
}

// A keyboard with five hot keys (20 steps hot) among even ones, every key played at one touch:
// through tapbox before and after evening out, with the correction calibrated from the notes it
// played and bound to that keyboard in the settings, as the touch window binds it; then through
// the plugin with the same correction in its state. The SoundFont's keys differ in loudness of
// their own, so each key is heard against itself played straight at the touch of the even keys.
TEST_F(RealSynth, FiveHotKeysAreEvenedOutInTapboxAndInThePlugin)
{
    constexpr std::uint8_t Touch = 50, HotBy = 20;
    const auto hot = [](int key) { return key == 50 || key == 53 || key == 57 || key == 60 || key == 64; };
    const auto played = [&](int key) { return static_cast<std::uint8_t>(Touch + (hot(key) ? HotBy : 0)); };
    constexpr int Lowest = 48, Highest = 67;
    const std::string linear = std::string(KS_DATA_DIR "/linear.vel");

    ASSERT_NO_FATAL_FAILURE(StartTapbox("Synth", linear));
    std::vector<TKeyedNote> notes;
    for (int round = 0; round < 3; ++round)
        for (int key = Lowest; key <= Highest; ++key)
            notes.push_back({static_cast<std::uint8_t>(key), played(key)});
    for (int key = Lowest; key <= Highest; ++key) {
        const std::optional<double> before = KeyAgainstStraight(static_cast<std::uint8_t>(key), played(key), Touch, "before");
        ASSERT_TRUE(before) << "key " << key << " made no sound\n" << synth->Output() << tapbox->Output();
        std::printf("[ LEVEL    ] key %d at %d, before: %+.2f dB\n", key, played(key), *before);
        if (hot(key))
            EXPECT_GT(*before, 3.0) << "a hot key was not heard louder: key " << key;
        else
            EXPECT_NEAR(*before, 0.0, 0.5) << key;
    }

    const TKeyCalibration calibration = CalibrateKeys(notes);
    for (int key = Lowest; key <= Highest; ++key)
        ASSERT_EQ(KeyStepsAtMiddle(calibration.Proposed[static_cast<std::size_t>(key)]), hot(key) ? -HotBy : 0) << key;
    const std::string keys = KeyCorrectionLine(calibration.Proposed);
    ASSERT_NO_FATAL_FAILURE(StartTapbox("Synth", linear, "[keyboards]\ncount=1\nkeyboard1=keyboard:out\nkeys1=" + keys + "\n"));
    for (int key = Lowest; key <= Highest; ++key) {
        const std::optional<double> after = KeyAgainstStraight(static_cast<std::uint8_t>(key), played(key), Touch, "after");
        ASSERT_TRUE(after) << "key " << key << " made no sound\n" << tapbox->Output();
        std::printf("[ LEVEL    ] key %d at %d, evened out through tapbox: %+.2f dB\n", key, played(key), *after);
        EXPECT_NEAR(*after, 0.0, 0.5) << "key " << key << " through tapbox";
    }

    ASSERT_NO_FATAL_FAILURE(StartJalv("linear", keys));
    for (int key = Lowest; key <= Highest; ++key) {
        const std::optional<double> after = KeyAgainstStraight(static_cast<std::uint8_t>(key), played(key), Touch, "plugin");
        ASSERT_TRUE(after) << "key " << key << " made no sound\n" << jalv->Output();
        std::printf("[ LEVEL    ] key %d at %d, evened out through the plugin: %+.2f dB\n", key, played(key), *after);
        EXPECT_NEAR(*after, 0.0, 0.5) << "key " << key << " through the plugin";
    }
    EXPECT_EQ(jalv->Stop(SIGTERM), 0) << jalv->Output();
    jalv.reset();
}

// A keyboard of the test's own making with an uneven pattern (a drift along the keybed, black keys
// softer, hot and cold keys) and a hand's spread on every note, and how evenly its keys sound at
// the synth: each key meant at touch 64 against itself played straight, the SoundFont's own
// per-key loudness taken out.
class UnevenStandIn : public RealSynth {
protected:
    static constexpr int Lowest = 48, Highest = 71, Touch = 64;
    static int Pattern(int key)
    {
        int steps = (key - 60) / 4;
        if (BlackKey(static_cast<std::size_t>(key)))
            steps -= 6;
        if (key == 52 || key == 67)
            steps += 10;
        if (key == 57 || key == 62)
            steps -= 9;
        return steps;
    }
    int Random(int below)
    {
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<int>((seed_ >> 8) % static_cast<std::uint32_t>(below));
    }
    // A note on `key` at `touch`, as the stand-in plays it with the hand's spread (±4 steps).
    TKeyedNote Played(int key, double touch)
    {
        const int velocity = static_cast<int>(std::lround(touch)) + Pattern(key) + Random(9) - 4;
        return {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(std::clamp(velocity, 1, 127))};
    }
    // The per-key level sd at the synth through tapbox with `keys` bound to the keyboard (a
    // setting line; empty for none).
    double SpreadThrough(const std::string& keys, const char* path)
    {
        const std::string linear = std::string(KS_DATA_DIR "/linear.vel");
        StartTapbox("Synth", linear, keys.empty() ? "" : "[keyboards]\ncount=1\nkeyboard1=keyboard:out\nkeys1=" + keys + "\n");
        if (HasFatalFailure())
            return 0;
        std::vector<double> levels;
        for (int key = Lowest; key <= Highest; ++key) {
            const auto played = static_cast<std::uint8_t>(Touch + Pattern(key));
            const std::optional<double> level = KeyAgainstStraight(static_cast<std::uint8_t>(key), played, Touch, path);
            EXPECT_TRUE(level) << "key " << key << " made no sound " << path;
            if (level)
                levels.push_back(*level);
        }
        double mean = 0, square = 0;
        for (const double l : levels)
            mean += l / static_cast<double>(levels.size());
        for (const double l : levels)
            square += (l - mean) * (l - mean) / static_cast<double>(levels.size());
        return std::sqrt(square);
    }

private:
    std::uint32_t seed_ = 2027;
};

// Music at changing touches (phrases that rise and fall): the proposal evens the keys out to
// within 1.5 dB, and never leaves them less even than as the keyboard plays.
TEST_F(UnevenStandIn, KeysCalibratedFromMusicAtChangingTouchesSoundEven)
{
    std::vector<TKeyedNote> notes;
    for (int t = 0; t < (Highest - Lowest + 1) * 20; ++t)
        notes.push_back(Played(Lowest + Random(Highest - Lowest + 1), 64 + 24 * std::sin(2 * 3.14159265 * t / 80.0)));
    const TKeyCalibration calibration = CalibrateKeys(notes);
    ASSERT_TRUE(calibration.Told);
    const double before = SpreadThrough("", "as played");
    ASSERT_FALSE(HasFatalFailure());
    const double after = SpreadThrough(KeyCorrectionLine(calibration.Proposed), "evened out");
    ASSERT_FALSE(HasFatalFailure());
    std::printf("[ LEVEL    ] per-key level sd at touch %d: %.2f dB as played, %.2f dB evened out from music\n", Touch, before,
                after);
    EXPECT_LE(after, 1.5);
    EXPECT_LT(after, before);
}

// Each key played 8 times at one steady touch: the proposal comes within 0.5 dB of the floor, the
// keys evened out by the pattern itself, taken away exactly.
TEST_F(UnevenStandIn, KeysCalibratedAtASteadyTouchSoundAsEvenAsTheHandAllows)
{
    std::vector<TKeyedNote> notes;
    for (int round = 0; round < 8; ++round)
        for (int key = Lowest; key <= Highest; ++key)
            notes.push_back(Played(key, Touch));
    const TKeyCalibration calibration = CalibrateKeys(notes);
    ASSERT_TRUE(calibration.Told);
    TKeyCorrection exact{};
    for (int key = Lowest; key <= Highest; ++key)
        exact[static_cast<std::size_t>(key)] = KeyLine(-Pattern(key));
    const double floor = SpreadThrough(KeyCorrectionLine(exact), "the pattern taken away");
    ASSERT_FALSE(HasFatalFailure());
    const double after = SpreadThrough(KeyCorrectionLine(calibration.Proposed), "evened out at a steady touch");
    ASSERT_FALSE(HasFatalFailure());
    std::printf("[ LEVEL    ] per-key level sd at touch %d: %.2f dB the floor, %.2f dB evened out at a steady touch\n", Touch,
                floor, after);
    EXPECT_LE(after, floor + 0.5);
}

} // namespace
