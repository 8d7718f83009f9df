#pragma once
// One key's correction. The older form adds whole steps to every velocity played on the key; a
// key hot by 23 then maps 1..24 all to 1 and never gets past 104. The other form is the key's own
// line: the steps it adds at velocity 64 and how fast the velocity meant rises with the velocity
// played (its slope), exact wherever the key can play, and joined to 1 and 127 where it cannot
// reach them, so that it keeps its whole range. At play the line is a short curve of four points.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

inline constexpr std::size_t MostKeyPoints = 4;

struct TKeyShape {
    std::int8_t Steps = 0;  // the steps form: added to every velocity
    // The line form, in tenths of a step and thousandths (0 for the steps form)...
    std::int16_t AddedTenths = 0;
    std::uint16_t SlopeThousandths = 0;
    // ...and the curve it plays as: straight between the points, moved beyond the first and last
    // as they are.
    std::uint8_t Points = 0;
    std::array<std::uint8_t, MostKeyPoints> Played{};     // rising strictly, 1 to 127
    std::array<std::uint8_t, MostKeyPoints> Corrected{};  // never falling, 1 to 127

    constexpr bool None() const { return Points == 0 && Steps == 0; }
    constexpr bool Line() const { return Points != 0; }
    constexpr double Added() const { return AddedTenths / 10.0; }
    constexpr double Slope() const { return SlopeThousandths / 1000.0; }
    bool operator==(const TKeyShape&) const = default;
};

inline constexpr double MostLineSteps = 63;
inline constexpr double LeastSlope = 0.5, MostSlope = 2;

constexpr TKeyShape KeySteps(int steps) { return {static_cast<std::int8_t>(std::clamp(steps, -127, 127))}; }

// A key's own line: `added` steps at 64 (within ±63, kept to tenths), `slope` (0.5 to 2, kept to
// thousandths). None when it changes nothing.
inline TKeyShape KeyLine(double added, double slope = 1)
{
    TKeyShape shape;
    shape.AddedTenths = static_cast<std::int16_t>(std::lround(std::clamp(added, -MostLineSteps, MostLineSteps) * 10));
    shape.SlopeThousandths = static_cast<std::uint16_t>(std::lround(std::clamp(slope, LeastSlope, MostSlope) * 1000));
    if (std::abs(shape.AddedTenths) < 5 && shape.SlopeThousandths == 1000)
        return {};
    // The line taken as kept, so that a line read back plays as it was written.
    const double a = shape.Added(), k = shape.Slope();
    const auto meant = [&](double played) { return 64 + a + k * (played - 64); };
    const auto played = [&](double meantVelocity) { return 64 + (meantVelocity - 64 - a) / k; };
    const auto round = [](double v) { return static_cast<int>(std::lround(v)); };
    const auto within = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 1, 127); };
    // Where the key reaches 1 and 127 the line meets them there; where it cannot, it is joined to
    // them over the last steps it plays.
    constexpr int Join = 16;
    std::pair<int, int> soft{1 + Join, within(meant(1 + Join))}, loud{127 - Join, within(meant(127 - Join))};
    if (played(1) >= 2)
        soft = {round(played(1)), 1};
    if (played(127) <= 126)
        loud = {round(played(127)), 127};
    const std::array<std::pair<int, int>, 4> points{{{1, 1}, soft, loud, {127, 127}}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool rising = i == 0 || (points[i].first > points[i - 1].first && points[i].second >= points[i - 1].second);
        if (!rising)
            return KeySteps(round(a));  // only past the limits above; kept for safety's sake
        shape.Played[i] = static_cast<std::uint8_t>(points[i].first);
        shape.Corrected[i] = static_cast<std::uint8_t>(points[i].second);
    }
    shape.Points = static_cast<std::uint8_t>(points.size());
    return shape;
}

// The velocity meant, at a resolution of `Scale` parts to a step (1: 7-bit velocities, 128: 14-bit
// ones), before it is kept within range. Both resolutions run through this one rule, so that a
// 14-bit note lands where its 7-bit part would and keeps its low bits in proportion.
template <int Scale>
constexpr int KeyShapedAtScale(const TKeyShape& shape, int velocity)
{
    if (shape.Points == 0)
        return velocity + shape.Steps * Scale;
    const auto played = [&](std::size_t i) { return shape.Played[i] * Scale; };
    const auto corrected = [&](std::size_t i) { return shape.Corrected[i] * Scale; };
    const std::size_t last = shape.Points - 1u;
    if (velocity <= played(0))
        return velocity + corrected(0) - played(0);
    for (std::size_t i = 1; i <= last; ++i)
        if (velocity <= played(i)) {
            const int run = played(i) - played(i - 1), rise = corrected(i) - corrected(i - 1);
            return corrected(i - 1) + ((velocity - played(i - 1)) * rise + run / 2) / run;
        }
    return velocity + corrected(last) - played(last);
}

// How far the key is moved in the middle of its range, at velocity 64: what a picture of the keys
// shows and what black against white is measured by.
constexpr int KeyStepsAtMiddle(const TKeyShape& shape) { return std::clamp(KeyShapedAtScale<1>(shape, 64), 1, 127) - 64; }

// A key moved by `steps` more: the steps form by whole steps, a line along itself, and a key with
// nothing as a line of its own, so that it keeps its range.
inline TKeyShape KeyShapeMoved(const TKeyShape& shape, int steps)
{
    if (shape.Line())
        return KeyLine(shape.Added() + steps, shape.Slope());
    if (shape.None())
        return KeyLine(steps);
    return KeySteps(shape.Steps + steps);
}

// Packed whole into 64 bits, so that the filter reads a key's curve in one piece while a window
// writes another: 3 bits of count, then the steps, or the points' 7-bit pairs. What it plays as is
// kept, not the line it came from.
constexpr std::uint64_t PackedKeyShape(const TKeyShape& shape)
{
    std::uint64_t bits = shape.Points;
    if (shape.Points == 0)
        return bits | std::uint64_t{static_cast<std::uint8_t>(shape.Steps)} << 3;
    for (std::size_t i = 0; i < shape.Points; ++i)
        bits |= std::uint64_t{shape.Played[i]} << (3 + 14 * i) | std::uint64_t{shape.Corrected[i]} << (10 + 14 * i);
    return bits;
}
constexpr TKeyShape UnpackedKeyShape(std::uint64_t bits)
{
    TKeyShape shape;
    shape.Points = static_cast<std::uint8_t>(bits & 7);
    if (shape.Points == 0) {
        shape.Steps = static_cast<std::int8_t>(static_cast<std::uint8_t>(bits >> 3));
        return shape;
    }
    for (std::size_t i = 0; i < shape.Points && i < MostKeyPoints; ++i) {
        shape.Played[i] = static_cast<std::uint8_t>(bits >> (3 + 14 * i) & 0x7F);
        shape.Corrected[i] = static_cast<std::uint8_t>(bits >> (10 + 14 * i) & 0x7F);
    }
    return shape;
}
