#pragma once
// After the curve: its output scaled into a range (a floor for soft players, a ceiling for loud
// synths), and a channel the rewriting is kept to. 1 to 127 and every channel change nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>

// A velocity the curve sent, scaled from 1..127 into lowest..highest (either order); 0, a note
// that sounds not at all, stays 0, and a byte above 127 (no velocity at all) passes as it came.
inline std::uint8_t ScaledIntoRange(std::uint8_t velocity, int lowest, int highest)
{
    if (velocity == 0 || velocity > 127)
        return velocity;
    const int lo = std::clamp(std::min(lowest, highest), 1, 127);
    const int hi = std::clamp(std::max(lowest, highest), 1, 127);
    const int scaled = lo + static_cast<int>(std::lround((velocity - 1) * (hi - lo) / 126.0));
    return static_cast<std::uint8_t>(std::clamp(scaled, lo, hi));
}

// The same for a 14-bit velocity (0 to 16383): 128..16383 scaled into the 14-bit span of
// lowest..highest, 0 (and what the curve silenced) staying 0.
inline std::uint16_t ScaledIntoRange14(std::uint16_t velocity, int lowest, int highest)
{
    if (velocity < 128)  // silent (0), or not a sounding pair: as it came
        return velocity;
    const int lo = std::clamp(std::min(lowest, highest), 1, 127) * 128;
    const int hi = std::clamp(std::max(lowest, highest), 1, 127) * 128 + 127;
    const int scaled = lo + static_cast<int>(std::lround((velocity - 128) * double(hi - lo) / (16383 - 128)));
    return static_cast<std::uint16_t>(std::clamp(scaled, lo, hi));
}

// Whether a note on the channel of a status byte is rewritten: channel 0 means every channel,
// 1 to 16 that one alone.
inline bool OnChosenChannel(std::uint8_t status, int channel)
{
    return channel <= 0 || channel > 16 || (status & 0x0F) == channel - 1;
}
