// How many notes per key evening out the keys needs: for keyboards with uneven patterns of their
// own, played by a hand with a spread, steadily at one touch (a tuner) or as music (keys all over,
// phrases that rise and fall), the share of keys whose corrected level at touch 64 is within 1 dB
// of the typical key's, under SFZ's and General MIDI's loudness law (gain = (v / 127)², so one
// step at 64 is 0.27 dB).
// Usage: keyshaper_keycalibration [keyboards] [hand spread in steps, ±]   (default 100, 4)
#include "velocity/KeyCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int Lowest = 36, Keys = 48, Touch = 64;

double DecibelsAt64(double steps) { return 40 * std::log10((Touch + steps) / Touch); }

struct Keyboard {
    std::vector<int> pattern;  // steps each key plays hotter than meant
};

Keyboard MakeKeyboard(std::mt19937& random)
{
    std::uniform_int_distribution<int> offset(-8, 8), odd(0, 9);
    Keyboard keyboard;
    const int black = std::uniform_int_distribution<int>(-6, 2)(random);
    for (int k = 0; k < Keys; ++k) {
        int steps = offset(random) / 2 + (k - Keys / 2) / 8;
        if (odd(random) == 0)
            steps += offset(random) * 2;  // a key hotter or colder than most
        if (BlackKey(static_cast<std::size_t>(Lowest + k)))
            steps += black;
        keyboard.pattern.push_back(steps);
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
        const int v = std::clamp(static_cast<int>(std::lround(touch)) + keyboard.pattern[static_cast<std::size_t>(k)] + hand(random), 1, 127);
        notes.push_back({static_cast<std::uint8_t>(Lowest + k), static_cast<std::uint8_t>(v)});
    }
    return notes;
}

// The share of keys within 1 dB of the typical key's level at touch 64 once corrected.
double WithinOneDecibel(const Keyboard& keyboard, const TKeyCalibration& calibration)
{
    std::vector<double> levels;
    for (int k = 0; k < Keys; ++k) {
        const auto key = static_cast<std::uint8_t>(Lowest + k);
        const int played = std::clamp(Touch + keyboard.pattern[static_cast<std::size_t>(k)], 1, 127);
        levels.push_back(DecibelsAt64(CorrectedVelocity(calibration.Proposed, key, static_cast<std::uint8_t>(played)) - Touch));
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double typical = sorted[sorted.size() / 2];
    return static_cast<double>(std::count_if(levels.begin(), levels.end(), [&](double l) { return std::abs(l - typical) <= 1.0; })) /
           static_cast<double>(levels.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int keyboards = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int spread = argc > 2 ? std::max(0, std::atoi(argv[2])) : 4;
    std::printf("%d keyboards of %d keys, a hand spread of ±%d steps\n", keyboards, Keys, spread);
    std::printf("| notes per key | steady: keys within 1 dB | music: keys within 1 dB |\n|---|---|---|\n");
    int steadyEnough = 0, musicEnough = 0;
    for (const int perKey : {3, 4, 6, 8, 12, 16, 24, 32, 48}) {
        double share[2] = {0, 0};
        for (int music = 0; music < 2; ++music) {
            std::mt19937 random(static_cast<unsigned>(perKey * 1000 + music));
            for (int i = 0; i < keyboards; ++i) {
                const Keyboard keyboard = MakeKeyboard(random);
                share[music] += WithinOneDecibel(keyboard, CalibrateKeys(Session(keyboard, music == 1, perKey, spread, random))) /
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
