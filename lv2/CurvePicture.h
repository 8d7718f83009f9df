#pragma once
// The curve as a small picture for the host's mixer strip: the 128 points joined, the identity as
// a faint diagonal, the last notes played as marks, each key the correction moves as a tick along
// the bottom (red softer, blue louder), and a red line along the top once messages were dropped. The pixels are made once, at the largest size
// drawn, so that drawing allocates nothing.

#include "lv2/InlineDisplay.h"
#include "velocity/KeyCorrection.h"
#include "velocity/VelocityMap.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct TPlayedMark {
    std::uint8_t In;
    std::uint8_t Out;
};

// What one picture shows.
struct TPictureContent {
    const TVelocityTable& curve;
    std::span<const TPlayedMark> marks;
    const TKeyCorrection& keys;  // none: no correction
    bool dropped = false;        // messages were dropped for want of room
};

class TCurvePicture {
public:
    static constexpr int Largest = 256;  // pixels a side; a host asking for more gets this

    TCurvePicture();

    // Draws into the picture's own pixels at the size the host allows (square, at most Largest).
    InlineDisplaySurface* Draw(const TPictureContent& content, std::uint32_t maxWidth, std::uint32_t maxHeight);

    static constexpr std::uint32_t Background = 0xFF202428;
    static constexpr std::uint32_t Identity = 0xFF50565C;
    static constexpr std::uint32_t Line = 0xFF7FD0FF;
    static constexpr std::uint32_t Mark = 0xFFFF6040;
    static constexpr std::uint32_t Softer = 0xFFE04040;
    static constexpr std::uint32_t Louder = 0xFF4080FF;
    static constexpr std::uint32_t Dropped = 0xFFFF2020;

private:
    void Plot(int x, int y, std::uint32_t colour);
    void Segment(int x0, int y0, int x1, int y1, std::uint32_t colour);

    std::vector<std::uint32_t> pixels_;
    InlineDisplaySurface surface_{};
};
