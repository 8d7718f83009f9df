// Evening out the keys: what playing proposes for each key, the correction through the filter
// (7-bit and 14-bit, before the curve), and the correction as a file.
#include "InMemoryMidi.h"
#include "ScopedLanguage.h"
#include "TempFolder.h"
#include "platform/sysutils/Exception.h"
#include "velocity/KeyCorrection.h"
#include "velocity/KeyCorrectionFile.h"
#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <fstream>

#include <sys/stat.h>
#include <numeric>

namespace {

// The notes of a session at one steady touch: every key from 36 to 96 played `times` times at
// `touch`, except what `vary` changes (a key's velocity for its n-th note; 0 leaves it out).
std::vector<TKeyedNote> Played(int touch, int times, const std::function<int(int key, int n, int velocity)>& vary)
{
    std::vector<TKeyedNote> notes;
    // Rounds run outside and keys inside, so the session is `times` sweeps up the keyboard and `n`
    // tells `vary` which sweep it is in.
    for (int n = 0; n < times; ++n)
        for (int key = 36; key <= 96; ++key)
            if (const int v = vary(key, n, touch); v > 0)
                notes.push_back({static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(v)});
    return notes;
}

// Expectations are functions of the key rather than lists, because the test asks them about all
// 128 keys and not just the 61 that were played.
struct CalibrationCase {
    const char* name;
    std::vector<TKeyedNote> notes;
    std::function<int(int key)> proposed;   // the correction expected for each key
    std::function<bool(int key)> enough;    // which keys count as played often enough
};

class KeyCalibration : public testing::TestWithParam<CalibrationCase> {};

const auto Even = [](int, int, int v) { return v; };
const auto InRange = [](int key) { return key >= 36 && key <= 96; };
// Five white keys spread out so that each has unaltered keys on both sides.
bool IsHot(int key) { return key == 40 || key == 52 || key == 60 || key == 71 || key == 88; }

TEST_P(KeyCalibration, ProposesWhatEvensTheKeysOut)
{
    const CalibrationCase& c = GetParam();
    const TKeyCalibration calibration = CalibrateKeys(c.notes);
    for (int key = 0; key < 128; ++key) {
        EXPECT_EQ(KeyStepsAtMiddle(calibration.Proposed[static_cast<std::size_t>(key)]), c.proposed(key)) << "key " << key;
        EXPECT_EQ(calibration.Keys[static_cast<std::size_t>(key)].Enough, c.enough(key)) << "key " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, KeyCalibration,
    testing::Values(
        CalibrationCase{"AnEvenKeyboardNeedsNothing", Played(64, 4, Even), [](int) { return 0; }, InRange},
        CalibrationCase{"FiveHotKeysAreBroughtDown",
                        Played(64, 4, [](int key, int, int v) { return IsHot(key) ? v + 20 : v; }),
                        [](int key) { return IsHot(key) ? -20 : 0; }, InRange},
        CalibrationCase{"AColdKeyIsBroughtUp", Played(64, 4, [](int key, int, int v) { return key == 67 ? v - 15 : v; }),
                        [](int key) { return key == 67 ? 15 : 0; }, InRange},
        // Played once, or never: marked or left out, never guessed.
        CalibrationCase{"KeysPlayedTooFewTimesAreMarkedNotGuessed",
                        Played(64, 4,
                               [](int key, int n, int v) {
                                   if (key == 50)
                                       return n == 0 ? v + 30 : 0;
                                   return key == 51 ? 0 : v;
                               }),
                        [](int) { return 0; }, [](int key) { return InRange(key) && key != 50 && key != 51; }},
        CalibrationCase{"AStrayHardHitDoesNotMoveTheMedian",
                        Played(40, 5, [](int key, int n, int v) { return key == 62 && n == 2 ? 127 : v; }),
                        [](int) { return 0; }, InRange},
        // Measured against the white keys, the black keys' correction moves every black key.
        CalibrationCase{"BlackKeysThatReadFasterAreBroughtDown",
                        Played(64, 4, [](int key, int, int v) { return BlackKey(static_cast<std::size_t>(key)) ? v + 8 : v; }),
                        [](int key) { return BlackKey(static_cast<std::size_t>(key)) ? -8 : 0; }, InRange},
        // Of an even count, the middle of the two middle notes: 65, 65, 67, 67 is 2 steps hot.
        CalibrationCase{"AnEvenCountIsUnbiased", Played(64, 4, [](int key, int n, int v) { return key == 62 ? v + (n < 2 ? 1 : 3) : v; }),
                        [](int key) { return key == 62 ? -2 : 0; }, InRange},
        // Up the keyboard with a crescendo, four times over: the touch rises with the key, and no
        // key is hot for it. The keys next to each leap from loud back to soft cannot be told, and
        // are left alone.
        CalibrationCase{"ACrescendoAcrossTheKeysProposesNothingForEvenKeys",
                        Played(0, 4, [](int key, int, int) { return 30 + (key - 36); }), [](int) { return 0; },
                        [](int key) { return key >= 43 && key <= 89; }}),
    [](const testing::TestParamInfo<CalibrationCase>& c) { return std::string(c.param.name); });

// A pseudo-random session of music: keys all over, phrases that rise and fall in time, a hand's
// spread on every note, on a keyboard with a pattern of its own (hot and cold keys, black keys
// softer, a drift along the keybed). The offsets come back within a step or two, and the black
// keys' part is measured once, in the black keys' field, never again in each black key.
TEST(KeyCalibrationFromMusic, TellsEachKeysOffsetFromTheChangingTouch)
{
    std::uint32_t seed = 12345;
    const auto random = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
    };
    const auto pattern = [](int key) {
        int steps = (key - 60) / 6;  // a drift along the keybed
        if (BlackKey(static_cast<std::size_t>(key)))
            steps -= 5;
        if (key == 43 || key == 57 || key == 74)
            steps += 9;
        if (key == 50 || key == 65)
            steps -= 8;
        return steps;
    };
    std::vector<TKeyedNote> notes;
    for (int t = 0; t < 48 * 30; ++t) {
        const int key = 36 + random(48);
        const double phrase = 64 + 22 * std::sin(2 * 3.14159265 * t / 96.0);
        const int velocity = std::clamp(static_cast<int>(std::lround(phrase)) + pattern(key) + random(9) - 4, 1, 127);
        notes.push_back({static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
    }
    const TKeyCalibration calibration = CalibrateKeys(notes);
    ASSERT_TRUE(calibration.Told);
    // What evens them out is the pattern taken away, against the typical white key.
    std::vector<double> whites;
    for (int key = 36; key < 84; ++key)
        if (!BlackKey(static_cast<std::size_t>(key)))
            whites.push_back(pattern(key));
    std::sort(whites.begin(), whites.end());
    const double typical = (whites[whites.size() / 2 - 1] + whites[whites.size() / 2]) / 2;
    int told = 0, worst = 0;
    for (int key = 36; key < 84; ++key) {
        const auto k = static_cast<std::size_t>(key);
        if (!calibration.Keys[k].Enough)
            continue;
        ++told;
        const int error = static_cast<int>(std::lround(KeyStepsAtMiddle(calibration.Proposed[k]) + pattern(key) - typical));
        worst = std::max(worst, std::abs(error));
        EXPECT_LE(std::abs(error), 2) << "key " << key;
    }
    std::printf("[ MEASURED ] %d of 48 keys told, the worst %d steps off\n", told, worst);
    EXPECT_GE(told, 44);
    EXPECT_NEAR(calibration.BlackAgainstWhite, 5, 1);
    for (int key = 36; key < 84; ++key)
        if (BlackKey(static_cast<std::size_t>(key)) && calibration.Keys[static_cast<std::size_t>(key)].Enough) {
            const int perKey = KeyStepsAtMiddle(calibration.PerKey[static_cast<std::size_t>(key)]);
            EXPECT_EQ(KeyStepsAtMiddle(calibration.Proposed[static_cast<std::size_t>(key)]), perKey + calibration.BlackAgainstWhite)
                << "counted once: key " << key;
            EXPECT_LE(std::abs(perKey + pattern(key) + 5 - typical), 2) << key;
        }
}

// One key played over and over, or a touch wilder than any key's difference: the notes cannot
// tell the keys apart, and nothing is proposed.
TEST(KeyCalibrationFromMusic, NotesThatCannotTellTheKeysApartProposeNothing)
{
    std::vector<TKeyedNote> oneKey(200, TKeyedNote{60, 64});
    std::uint32_t seed = 7;
    std::vector<TKeyedNote> wild;
    for (int t = 0; t < 600; ++t) {
        seed = seed * 1664525u + 1013904223u;
        wild.push_back({static_cast<std::uint8_t>(48 + t % 24), static_cast<std::uint8_t>(1 + (seed >> 8) % 127)});
    }
    for (const auto& notes : {oneKey, wild}) {
        const TKeyCalibration calibration = CalibrateKeys(notes);
        EXPECT_FALSE(calibration.Told);
        EXPECT_EQ(calibration.Proposed, TKeyCorrection{});
        EXPECT_EQ(calibration.BlackAgainstWhite, 0);
    }
}

// A session longer than the touch window's 400 notes: the keys played only early are still in the
// calibration's own store, and keep their correction.
TEST(KeyCalibrationFromMusic, KeysPlayedOnlyEarlyInALongSessionAreKept)
{
    TPlayedVelocities played;
    for (int round = 0; round < 10; ++round)
        for (int key = 36; key < 60; ++key)
            played.Record(static_cast<std::uint8_t>(key == 40 ? 74 : 64), 0, static_cast<std::uint8_t>(key));
    for (int round = 0; round < 20; ++round)
        for (int key = 60; key < 84; ++key)
            played.Record(64, 0, static_cast<std::uint8_t>(key));
    EXPECT_EQ(played.Count(), 400u);
    ASSERT_EQ(played.SinceCounting().size(), 720u);
    const TKeyCalibration calibration = CalibrateKeys(played.SinceCounting());
    EXPECT_TRUE(calibration.Keys[40].Enough);
    EXPECT_EQ(KeyStepsAtMiddle(calibration.Proposed[40]), -10);
    EXPECT_TRUE(calibration.Keys[45].Enough);
    played.Clear();
    EXPECT_TRUE(played.SinceCounting().empty()) << "Clear starts the count again";
}

// Walking the keybed at a target touch: a key is known once its notes are steady enough.
TEST(KeyCalibrationGuided, AKeyIsKnownOnceItsNotesAreSteadyEnough)
{
    const std::vector<TKeyedNote> notes{{60, 64}, {60, 65}, {60, 64}, {62, 70}, {62, 50}, {62, 90}, {64, 72}, {64, 72}};
    TKeyCalibration guide = GuideKeys(notes, 64);
    EXPECT_TRUE(guide.Keys[60].Enough);
    EXPECT_DOUBLE_EQ(guide.Keys[60].Offset, 0);
    EXPECT_FALSE(guide.Keys[62].Enough) << "spread too widely";
    EXPECT_FALSE(guide.Keys[64].Enough) << "too few";
    EXPECT_FALSE(guide.Told);
    std::vector<TKeyedNote> more = notes;
    more.insert(more.end(), {{62, 70}, {62, 70}, {62, 70}, {64, 72}});
    guide = GuideKeys(more, 64);
    EXPECT_TRUE(guide.Keys[62].Enough && guide.Keys[64].Enough);
    EXPECT_DOUBLE_EQ(guide.Keys[64].Offset, 8);
    EXPECT_TRUE(guide.Told) << "every key played is steady enough";
}

// A key given in steps is moved in steps, as it always was; any other keeps its whole range.
TEST(KeyCorrection, BlackAgainstWhiteMovesOnlyTheBlackKeys)
{
    TKeyCorrection keys{};
    keys[61] = KeySteps(120);
    keys[60] = KeySteps(5);
    keys[66] = KeyShapeFor(-6);
    const TKeyCorrection moved = WithBlackAgainstWhite(keys, 10);
    EXPECT_EQ(moved[60], KeySteps(5)) << "C is white";
    EXPECT_EQ(moved[61], KeySteps(127)) << "C# is black, kept within the range";
    EXPECT_TRUE(moved[64].None());
    for (const std::size_t key : {63u, 66u}) {
        EXPECT_EQ(KeyStepsAtMiddle(moved[key]), key == 63 ? 10 : 16) << key;
        EXPECT_EQ(CorrectedVelocity(moved, static_cast<std::uint8_t>(key), 127), 127) << key;
        EXPECT_EQ(CorrectedVelocity(moved, static_cast<std::uint8_t>(key), 1), 1) << key;
    }
    EXPECT_EQ(WithBlackAgainstWhite(moved, -10)[63], TKeyShape{}) << "moved back, the key is as it was";
    EXPECT_EQ(BlackAgainstWhiteIn(moved), 10);
}

// A key's own curve keeps its whole range where steps leave a dead end: a key 23 steps hot in
// steps maps 1..24 to 1 and reaches 104 at most; its curve plays exactly as the steps where the
// key can play, and still reaches 1 and 127.
struct KeyRangeCase {
    const char* name;
    double offset;  // how much hotter the key plays at 64
    double gain;    // how much faster than the touch it rises
};

class KeyShapeKeepsTheRange : public testing::TestWithParam<KeyRangeCase> {};

TEST_P(KeyShapeKeepsTheRange, ExactWhereTheKeyPlaysAndReachingBothEnds)
{
    const KeyRangeCase& c = GetParam();
    TKeyCorrection keys{};
    keys[60] = KeyShapeFor(c.offset, c.gain);
    const auto playedAt = [&](int touch) { return std::clamp(static_cast<int>(std::lround(64 + c.gain * (touch - 64) + c.offset)), 1, 127); };
    // The key's own extremes come out as 1 and 127: played hardest or softest, it reaches them.
    EXPECT_EQ(CorrectedVelocity(keys, 60, static_cast<std::uint8_t>(playedAt(1))), 1);
    EXPECT_EQ(CorrectedVelocity(keys, 60, static_cast<std::uint8_t>(playedAt(127))), 127);
    int previous = 0;
    for (int touch = 1; touch <= 127; ++touch) {
        const int played = playedAt(touch), corrected = CorrectedVelocity(keys, 60, static_cast<std::uint8_t>(played));
        EXPECT_GE(corrected, previous) << "never falling, touch " << touch;
        previous = corrected;
        // Away from where the key's range is joined to 1 and 127, the touch comes back.
        if (played > 17 && played < 111) {
            EXPECT_NEAR(corrected, touch, std::max(1.0, c.gain)) << "touch " << touch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyShapeKeepsTheRange,
                         testing::Values(KeyRangeCase{"HotBy23", 23, 1}, KeyRangeCase{"ColdBy23", -23, 1},
                                         KeyRangeCase{"SlightlyHot", 2, 1}, KeyRangeCase{"RisingFaster", 0, 1.3},
                                         KeyRangeCase{"RisingSlowerAndCold", -10, 0.8}, KeyRangeCase{"HotBy60", 60, 1}),
                         [](const testing::TestParamInfo<KeyRangeCase>& c) { return std::string(c.param.name); });

TEST(KeyCorrection, StepsKeepTheirDeadEndsAsBefore)
{
    TKeyCorrection keys{};
    keys[60] = KeySteps(-23);
    EXPECT_EQ(CorrectedVelocity(keys, 60, 24), 1);
    EXPECT_EQ(CorrectedVelocity(keys, 60, 127), 104);
    EXPECT_EQ(KeyShapeFor(0.3), TKeyShape{}) << "an even key needs nothing";
}

// A key that rises faster than the others, in music at changing touches: its gain is told and
// the key comes out even at soft and loud touches alike, not only in the middle.
TEST(KeyCalibrationFromMusic, AKeyThatRisesFasterIsEvenedOutSoftAndLoud)
{
    std::uint32_t seed = 99;
    const auto random = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
    };
    const auto play = [](int key, double touch) { return key == 60 ? 64 + 1.4 * (touch - 64) + 6 : touch; };
    std::vector<TKeyedNote> notes;
    for (int t = 0; t < 24 * 40; ++t) {
        const int key = 48 + random(24);
        const double phrase = 64 + 30 * std::sin(2 * 3.14159265 * t / 80.0);
        const int velocity = std::clamp(static_cast<int>(std::lround(play(key, phrase))) + random(5) - 2, 1, 127);
        notes.push_back({static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
    }
    const TKeyCalibration calibration = CalibrateKeys(notes);
    ASSERT_TRUE(calibration.Keys[60].Enough);
    EXPECT_NEAR(calibration.Keys[60].Gain, 1.4, 0.15);
    EXPECT_DOUBLE_EQ(calibration.Keys[62].Gain, 1) << "an even key is not bent";
    for (const int touch : {40, 64, 88}) {
        const int corrected = CorrectedVelocity(calibration.Proposed, 60, static_cast<std::uint8_t>(std::lround(play(60, touch))));
        EXPECT_NEAR(corrected, touch, 3) << "touch " << touch;
    }
}

// The correction in the filter: before the curve, for 7-bit and 14-bit note-ons, never on a
// note-off, within 1..127; without one, the filter is as it was.
class KeyCorrectionFilter : public testing::Test {
protected:
    void SetUp() override
    {
        std::iota(Vel.begin(), Vel.end(), 0);
        Vel[70] = 100;  // a curve that shows the correction came first
        velmodefrag = 0;
        TKeyCorrection correction{};
        correction[60] = KeySteps(-20);
        correction[61] = KeySteps(100);
        correction[62] = KeySteps(-100);
        correction[65] = KeyLine(-10, 1.25);  // played 22 to 122 meant 1 to 127: (1,1) (22,1) (122,127) (127,127)
        keys.Use(correction);
    }
    void TearDown() override
    {
        Vel.fill(0);
        velmodefrag = 0;
    }
    std::vector<SentMessage> Through(const TSharedKeyCorrection& correction)
    {
        TVelocityPrefixes prefixes;
        FilterMidiInput(input, output, prefixes, correction, [](std::uint8_t, std::uint8_t, std::uint8_t) {});
        return output.sent;
    }

    InMemoryInput input;
    InMemoryOutput output;
    TSharedKeyCorrection keys;
};

TEST_F(KeyCorrectionFilter, CorrectsBeforeTheCurve)
{
    input.Queue(0x90, 60, 90);   // 90 - 20 = 70, through the curve: 100
    input.Queue(0x90, 61, 90);   // to 127 at most
    input.Queue(0x90, 62, 90);   // to 1 at least
    input.Queue(0x90, 60, 0);    // a note-off stays one
    input.Queue(0x80, 60, 64);   // a note-off's velocity is left alone
    input.Queue(0x90, 64, 90);   // a key without a correction
    input.Queue(0x90, 65, 30);   // its own line: 1 + (30 - 22) * 126 / 100 = 11.1
    input.Queue(0x90, 65, 127);  // which ends at 127
    EXPECT_EQ(Through(keys), (std::vector<SentMessage>{{0x90, 60, 100, {}}, {0x90, 61, 127, {}}, {0x90, 62, 1, {}},
                                                       {0x90, 60, 0, {}}, {0x80, 60, 64, {}}, {0x90, 64, 90, {}},
                                                       {0x90, 65, 11, {}}, {0x90, 65, 127, {}}}));
}

TEST_F(KeyCorrectionFilter, CorrectsAFourteenBitPairInWholeSteps)
{
    // Controller 88 is the MIDI high-resolution velocity prefix: it carries the low 7 bits for the
    // note-on that follows, so it has to be queued first.
    input.Queue(0xB0, 88, 10);
    input.Queue(0x90, 60, 90);  // (90 - 20) << 7 | 10: entry 70 is 100, entry 71 is 71
    const auto sent = Through(keys);
    // Fatal on a mismatch, because the lines below index both messages.
    ASSERT_EQ(sent.size(), 2u);
    // The curve is interpolated 10/128 of the way from entry 70 to entry 71: 12800 - 290 = 12510.
    // That splits into a high part of 97 for the note-on and a low part of 94 for the prefix.
    const int value = 100 * 128 + (71 - 100) * 10;
    EXPECT_EQ(sent[0], (SentMessage{0xB0, 88, static_cast<std::uint8_t>(value & 0x7F), {}}));
    EXPECT_EQ(sent[1], (SentMessage{0x90, 60, static_cast<std::uint8_t>(value >> 7), {}}));
}

// Through a key's own curve a 14-bit velocity keeps its low bits in proportion: the 7-bit note
// and the 14-bit one land on the same step, and the fraction is scaled by the curve's slope.
TEST_F(KeyCorrectionFilter, CorrectsAFourteenBitPairAlongTheKeysCurve)
{
    std::iota(Vel.begin(), Vel.end(), 0);
    input.Queue(0xB0, 88, 64);
    input.Queue(0x90, 65, 80);  // half a step above 80: 1 + (80.5 - 22) * 126 / 100 = 74.71
    const auto sent = Through(keys);
    ASSERT_EQ(sent.size(), 2u);
    const int value = sent[1].data2 << 7 | sent[0].data2;
    EXPECT_NEAR(value, 74.71 * 128, 1);
    ASSERT_TRUE(keys.ShapeOf(65));
    EXPECT_EQ(value >> 7, CorrectedVelocity(*keys.ShapeOf(65), 80));
}

TEST_F(KeyCorrectionFilter, WithoutOneEveryNotePlaysAsBefore)
{
    TSharedKeyCorrection none;
    // Velocity 0 is included, so the note-off form is covered along with the 127 sounding
    // velocities.
    for (int v = 0; v < 128; ++v)
        input.Queue(0x90, 60, static_cast<std::uint8_t>(v));
    const auto sent = Through(none);
    ASSERT_EQ(sent.size(), 128u);
    // Entry 70 is the one place where the table departs from the identity, so 100 there shows that
    // the curve still applies without a correction.
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(sent[static_cast<std::size_t>(v)].data2, v == 70 ? 100 : v) << v;
}

TEST(KeyCorrectionFile, WrittenAndReadBackWhole)
{
    TKeyCorrection keys{};
    keys[0] = KeySteps(-127);
    keys[61] = KeySteps(8);
    keys[127] = KeySteps(127);
    keys[62] = KeyShapeFor(23);
    keys[63] = KeyShapeFor(-9, 1.2);
    const TKeyCorrectionText read = ParseKeyCorrection(FormatKeyCorrection(keys));
    ASSERT_TRUE(read.Keys) << read.Why;
    EXPECT_EQ(*read.Keys, keys);
    const TKeyCorrectionText line = ParseKeyCorrectionLine(KeyCorrectionLine(keys));
    ASSERT_TRUE(line.Keys) << line.Why;
    EXPECT_EQ(*line.Keys, keys);
}

// The older form and the new one side by side in one file, as a user may write it.
TEST(KeyCorrectionFile, TakesStepsAndCurvesSideBySide)
{
    const TKeyCorrectionText read = ParseKeyCorrection("60 -20\n61 -23  1\n62\t+6.5\t0.8\n");
    ASSERT_TRUE(read.Keys) << read.Why;
    EXPECT_EQ((*read.Keys)[60], KeySteps(-20));
    EXPECT_EQ((*read.Keys)[61], KeyLine(-23));
    EXPECT_EQ((*read.Keys)[62], KeyLine(6.5, 0.8));
    EXPECT_EQ(CorrectedVelocity(*read.Keys, 61, 127), 127) << "the line keeps the range the steps lose";
    EXPECT_EQ(CorrectedVelocity(*read.Keys, 60, 127), 107);
}

struct BadCorrectionText {
    const char* name;
    const char* text;
    // Counted from 1, with comment lines and blank lines included.
    std::size_t line;
};

class KeyCorrectionFileRefuses : public testing::TestWithParam<BadCorrectionText> {};

TEST_P(KeyCorrectionFileRefuses, ABadLineWithItsNumberAndNothingOfTheRest)
{
    const TKeyCorrectionText read = ParseKeyCorrection(GetParam().text);
    EXPECT_FALSE(read.Keys);
    EXPECT_EQ(read.BadLine, GetParam().line);
    EXPECT_NE(read.Why.find("line " + std::to_string(GetParam().line)), std::string::npos) << read.Why;
}

INSTANTIATE_TEST_SUITE_P(Texts, KeyCorrectionFileRefuses,
                         testing::Values(BadCorrectionText{"KeyOutOfRange", "60 4\r\n128 3\n", 2},
                                         BadCorrectionText{"StepsOutOfRange", "# c\n\n60 -128\n", 3},
                                         BadCorrectionText{"NoSteps", "60\n", 1},
                                         BadCorrectionText{"NotANumber", "60 four\n", 1},
                                         BadCorrectionText{"AKeyTwice", "60 1\n61 2\n60 3\n", 3},
                                         BadCorrectionText{"TwoSigns", "60 +-20\n", 1},
                                         BadCorrectionText{"Hexadecimal", "60 0x10\n", 1},
                                         BadCorrectionText{"CrLineEndsCountLines", "60 1\r61 2\r62 x\r", 3},
                                         BadCorrectionText{"LineStepsOutOfRange", "60 -64 1\n", 1},
                                         BadCorrectionText{"SlopeTooSteep", "60 5 2.5\n", 1},
                                         BadCorrectionText{"SlopeTooFlat", "60 5 0.4\n", 1},
                                         BadCorrectionText{"SlopeNotANumber", "60 5 1e0\n", 1},
                                         BadCorrectionText{"HalfADecimal", "60 5. 1\n", 1},
                                         BadCorrectionText{"ThreeNumbersAfterTheKey", "60 5 1 2\n", 1}),
                         [](const testing::TestParamInfo<BadCorrectionText>& c) { return std::string(c.param.name); });

// On disk: saved and loaded back whole; what cannot be a key file is refused with the file's
// name (and the bad line's number), and a file that is there stays as it was.
TEST(KeyCorrectionFileOnDisk, SavedAndLoadedBackWhole)
{
    TempFolder folder;
    TKeyCorrection keys{};
    keys[21] = KeySteps(-20);
    keys[108] = KeyShapeFor(7);
    const std::string name = folder.file("hot.keys");
    SaveKeyCorrectionFile(name, keys);
    EXPECT_EQ(LoadKeyCorrectionFile(name), keys);
}

struct UnreadableKeyFile {
    const char* name;
    // Called inside the test, because the path depends on a temporary folder that does not exist
    // yet when the cases are listed.
    std::function<std::string(TempFolder&)> make;  // the file's name
    bool conversion;                               // refused for what it says, not for what it is
    // A fragment the message must contain besides the file's name.
    const char* said;
};

class KeyCorrectionFileOnDiskRefuses : public testing::TestWithParam<UnreadableKeyFile> {};

// Each handler checks the `conversion` flag, so the right message in the wrong exception type
// still fails. An exception of another type escapes both handlers and is reported by the test
// framework.
TEST_P(KeyCorrectionFileOnDiskRefuses, NamingTheFileAndWhy)
{
    TempFolder folder;
    const std::string name = GetParam().make(folder);
    try {
        LoadKeyCorrectionFile(name);
        FAIL() << "read " << name;
    } catch (const EConvertError& e) {
        EXPECT_TRUE(GetParam().conversion) << e.what();
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().said), std::string::npos) << e.what();
    } catch (const EInOutError& e) {
        EXPECT_FALSE(GetParam().conversion) << e.what();
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().said), std::string::npos) << e.what();
    }
}

// The oversized file is one byte over the limit and consists of '#' alone, which would read as a
// comment line, so its size is the only ground for refusing it.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyCorrectionFileOnDiskRefuses,
    testing::Values(UnreadableKeyFile{"Missing", [](TempFolder& f) { return f.file("none.keys"); }, false, "Cannot open key file"},
                    UnreadableKeyFile{"AFifo",
                                      [](TempFolder& f) {
                                          const std::string fifo = f.file("fifo.keys");
                                          ::mkfifo(fifo.c_str(), 0644);
                                          // Nobody opens the other end, so an ordinary blocking
                                          // open for reading would hang here instead of failing.
                                          return fifo;
                                      },
                                      false, "FIFO"},
                    UnreadableKeyFile{"ABadLine", [](TempFolder& f) { return f.write("bad.keys", "60 -20\n61 x\n"); }, true,
                                      "line 2"},
                    UnreadableKeyFile{"TooLarge",
                                      [](TempFolder& f) { return f.write("big.keys", std::string(MaxKeyFileBytes + 1, '#')); },
                                      true, "larger than"}),
    [](const testing::TestParamInfo<UnreadableKeyFile>& c) { return std::string(c.param.name); });

} // namespace

// CR-only line ends, as a curve file may have them.
TEST(KeyCorrectionFile, TakesEveryLineEnd)
{
    for (const char* text : {"60 -20\n61 +5\n", "60 -20\r\n61 +5\r\n", "60 -20\r61 +5\r"}) {
        const TKeyCorrectionText read = ParseKeyCorrection(text);
        ASSERT_TRUE(read.Keys) << read.Why;
        EXPECT_EQ((*read.Keys)[60], KeySteps(-20));
        EXPECT_EQ((*read.Keys)[61], KeySteps(5));
    }
}

// The one-line form a setting (keysN) and the plugin's state keep: taken whole, or refused with
// the pair that is wrong and why.
struct CorrectionLineCase {
    const char* name;
    const char* line;
    const char* why;  // nullptr: taken
    const char* written = "60:-20 64:10";  // as it is written back, when taken
};

class KeyCorrectionLineReading : public testing::TestWithParam<CorrectionLineCase> {};

TEST_P(KeyCorrectionLineReading, IsTakenWholeOrRefusedWithItsReason)
{
    const ScopedLanguage english{"C.UTF-8"};
    const TKeyCorrectionText read = ParseKeyCorrectionLine(GetParam().line);
    if (!GetParam().why) {
        ASSERT_TRUE(read.Keys) << read.Why;
        EXPECT_EQ(KeyCorrectionLine(*read.Keys), GetParam().written);
        return;
    }
    EXPECT_FALSE(read.Keys);
    EXPECT_EQ(read.Why, GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyCorrectionLineReading,
    testing::Values(CorrectionLineCase{"Taken", "60:-20 64:10", nullptr},
                    CorrectionLineCase{"TakenWithAPlusAndSpaces", "60:-20  64:+10 ", nullptr},
                    CorrectionLineCase{"NoneIsACorrectionOfNothing", "none", nullptr, "none"},
                    CorrectionLineCase{"StepsAndALine", "60:-20 61:+6.50/0.7140 62:-3/1", nullptr, "60:-20 61:6.5/0.714 62:-3/1"},
                    CorrectionLineCase{"DecimalsWithoutAWholePart", "60:-.5/.75", nullptr, "60:-0.5/0.75"},
                    CorrectionLineCase{"ASlopeTooSteep", "61:5/3",
                                       "in '61:5/3' the steps and slope are not a number from -63 to 63 and one from 0.5 to 2"},
                    CorrectionLineCase{"ALineWithoutSlope", "61:5/",
                                       "in '61:5/' the steps and slope are not a number from -63 to 63 and one from 0.5 to 2"},
                    CorrectionLineCase{"Garbage", "64:-20 garbage", "'garbage' is not a key and its steps (key:steps)"},
                    CorrectionLineCase{"AKeyTwice", "64:-20 64:10", "key 64 is named a second time"},
                    CorrectionLineCase{"StepsTooLarge", "64:128", "in '64:128' the steps are not a number from -127 to 127"},
                    CorrectionLineCase{"KeyTooLarge", "128:5", "in '128:5' the key is not a number from 0 to 127"},
                    CorrectionLineCase{"KeyBelowZero", "-1:5", "in '-1:5' the key is not a number from 0 to 127"},
                    CorrectionLineCase{"Huge", "64:99999999999999999999",
                                       "in '64:99999999999999999999' the steps are not a number from -127 to 127"},
                    CorrectionLineCase{"Hexadecimal", "64:0x10", "in '64:0x10' the steps are not a number from -127 to 127"},
                    CorrectionLineCase{"TwoSigns", "64:+-20", "in '64:+-20' the steps are not a number from -127 to 127"},
                    CorrectionLineCase{"ASpaceForTheColon", "64 -20", "'64' is not a key and its steps (key:steps)"},
                    CorrectionLineCase{"NoSteps", "64:", "in '64:' the steps are not a number from -127 to 127"},
                    CorrectionLineCase{"ACommentIsNoComment", "64:-20 #note", "'#note' is not a key and its steps (key:steps)"},
                    CorrectionLineCase{"Empty", " ", "it is empty"}),
    [](const testing::TestParamInfo<CorrectionLineCase>& c) { return std::string(c.param.name); });
