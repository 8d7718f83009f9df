// How many notes per key evening out the keys needs: for keyboards with uneven patterns of their
// own, played by a hand with a spread, steadily at one touch (a tuner) or as music (keys all over,
// phrases that rise and fall), the share of keys whose corrected level at touch 64 is within 1 dB
// of the typical key's, under SFZ's and General MIDI's loudness law (gain = (v / 127)², so one
// step at 64 is 0.27 dB). With "gains", one key in four also rises faster or slower than the
// others (0.8 to 1.25 times), and the levels are taken at touches 40, 64 and 88, the keys' own
// lines set beside the same offsets given as steps.
// Usage: keyshaper_keycalibration [keyboards] [hand spread in steps, ±] [gains]   (default 100, 4)
#include "velocity/KeyCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr int Lowest = 36, Keys = 48, Touch = 64;

struct Keyboard {
    std::vector<int> pattern;    // steps each key plays hotter than meant at 64
    std::vector<double> gains;   // how much faster than the touch each key rises

    int Plays(int k, double touch) const
    {
        const auto i = static_cast<std::size_t>(k);
        return std::clamp(static_cast<int>(std::lround(64 + gains[i] * (touch - 64) + pattern[i])), 1, 127);
    }
};

Keyboard MakeKeyboard(std::mt19937& random, bool gains)
{
    std::uniform_int_distribution<int> offset(-8, 8), odd(0, 9), fourth(0, 3);
    std::uniform_real_distribution<double> rise(0.8, 1.25);
    Keyboard keyboard;
    const int black = std::uniform_int_distribution<int>(-6, 2)(random);
    for (int k = 0; k < Keys; ++k) {
        int steps = offset(random) / 2 + (k - Keys / 2) / 8;
        if (odd(random) == 0)
            steps += offset(random) * 2;  // a key hotter or colder than most
        if (BlackKey(static_cast<std::size_t>(Lowest + k)))
            steps += black;
        keyboard.pattern.push_back(steps);
        keyboard.gains.push_back(gains && fourth(random) == 0 ? rise(random) : 1.0);
    }
    return keyboard;
}

std::vector<TKeyedNote> Session(const Keyboard& keyboard, bool music, int perKey, int spread, std::mt19937& random)
{
    std::uniform_int_distribution<int> hand(-spread, spread), anyKey(0, Keys - 1);
    std::vector<TKeyedNote> notes;
    const int total = perKey * Keys;
    for (int t = 0; t < total; ++t) {
        const int k = music ? anyKey(random) : t % Keys;
        const double touch = music ? 64 + 24 * std::sin(2 * 3.14159265 * t / 80.0) : Touch;
        const int v = std::clamp(keyboard.Plays(k, touch) + hand(random), 1, 127);
        notes.push_back({static_cast<std::uint8_t>(Lowest + k), static_cast<std::uint8_t>(v)});
    }
    return notes;
}

// The share of keys within 1 dB of the typical key's level at `touch` once corrected.
double WithinOneDecibel(const Keyboard& keyboard, const TKeyCorrection& keys, int touch)
{
    std::vector<double> levels;
    for (int k = 0; k < Keys; ++k) {
        const auto key = static_cast<std::uint8_t>(Lowest + k);
        const int corrected = CorrectedVelocity(keys, key, static_cast<std::uint8_t>(keyboard.Plays(k, touch)));
        levels.push_back(40 * std::log10(static_cast<double>(corrected) / touch));
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double typical = sorted[sorted.size() / 2];
    return static_cast<double>(std::count_if(levels.begin(), levels.end(), [&](double l) { return std::abs(l - typical) <= 1.0; })) /
           static_cast<double>(levels.size());
}

// The same correction as whole steps, what each key's line adds at 64: the older form.
TKeyCorrection AsSteps(const TKeyCorrection& keys)
{
    TKeyCorrection steps{};
    for (std::size_t key = 0; key < keys.size(); ++key)
        steps[key] = KeySteps(KeyStepsAtMiddle(keys[key]));
    return steps;
}

// Keys with gains of their own, at three touches: the lines against the same offsets as steps.
int MeasureGains(int keyboards, int spread)
{
    std::printf("%d keyboards of %d keys, one key in four rising 0.8 to 1.25 times as fast, a hand spread of ±%d steps, "
                "played as music\n",
                keyboards, Keys, spread);
    std::printf("| notes per key | lines at 40 | at 64 | at 88 | steps at 40 | at 64 | at 88 |\n|---|---|---|---|---|---|---|\n");
    for (const int perKey : {8, 16, 32, 48}) {
        std::mt19937 random(static_cast<unsigned>(perKey * 1000 + 7));
        double share[2][3] = {};
        for (int i = 0; i < keyboards; ++i) {
            const Keyboard keyboard = MakeKeyboard(random, true);
            const TKeyCalibration calibration = CalibrateKeys(Session(keyboard, true, perKey, spread, random));
            const TKeyCorrection forms[2] = {calibration.Proposed, AsSteps(calibration.Proposed)};
            for (int form = 0; form < 2; ++form)
                for (int at = 0; at < 3; ++at)
                    share[form][at] += WithinOneDecibel(keyboard, forms[form], 40 + 24 * at) / keyboards;
        }
        std::printf("| %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% |\n", perKey, 100 * share[0][0],
                    100 * share[0][1], 100 * share[0][2], 100 * share[1][0], 100 * share[1][1], 100 * share[1][2]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int keyboards = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int spread = argc > 2 ? std::max(0, std::atoi(argv[2])) : 4;
    if (argc > 3 && std::string_view(argv[3]) == "gains")
        return MeasureGains(keyboards, spread);
    std::printf("%d keyboards of %d keys, a hand spread of ±%d steps\n", keyboards, Keys, spread);
    std::printf("| notes per key | steady: keys within 1 dB | music: keys within 1 dB |\n|---|---|---|\n");
    int steadyEnough = 0, musicEnough = 0;
    for (const int perKey : {3, 4, 6, 8, 12, 16, 24, 32, 48}) {
        double share[2] = {0, 0};
        for (int music = 0; music < 2; ++music) {
            std::mt19937 random(static_cast<unsigned>(perKey * 1000 + music));
            for (int i = 0; i < keyboards; ++i) {
                const Keyboard keyboard = MakeKeyboard(random, false);
                share[music] +=
                    WithinOneDecibel(keyboard, CalibrateKeys(Session(keyboard, music == 1, perKey, spread, random)).Proposed, Touch) /
                    keyboards;
            }
        }
        std::printf("| %d | %.1f %% | %.1f %% |\n", perKey, 100 * share[0], 100 * share[1]);
        if (!steadyEnough && share[0] >= 0.95)
            steadyEnough = perKey;
        if (!musicEnough && share[1] >= 0.95)
            musicEnough = perKey;
    }
    std::printf("95 %% of keys within 1 dB from %d notes per key played steadily, %d played as music\n", steadyEnough,
                musicEnough);
    return 0;
}
