/*
 * Turns a velocity curve into a square of pixels inside a buffer made once. Draw picks the side,
 * clears that many pixels and lays the parts over each other from back to front: ticks, drop line,
 * diagonal, curve, marks. These go through Plot, which cuts off what falls outside. The surface
 * handed back points into the same buffer, so the next Draw overwrites it.
 */
#include "lv2/CurvePicture.h"

#include <algorithm>
#include <cstdlib>

TCurvePicture::TCurvePicture() : pixels_(static_cast<std::size_t>(Largest) * Largest, Background) {}

void TCurvePicture::Plot(int x, int y, std::uint32_t colour)
{
    // Rows are packed at the width in use, not at Largest, so surface_ must be set before the
    // first Plot. A mark at velocity 127 reaches past the edge and is cut here.
    if (x >= 0 && y >= 0 && x < surface_.width && y < surface_.height)
        pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(surface_.width) + static_cast<std::size_t>(x)] =
            colour;
}

void TCurvePicture::Segment(int x0, int y0, int x1, int y1, std::uint32_t colour)
{
    // Bresenham's line: every pixel between the two ends, none twice.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int error = dx + dy;;) {
        Plot(x0, y0, colour);
        if (x0 == x1 && y0 == y1)
            return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

InlineDisplaySurface* TCurvePicture::Draw(const TPictureContent& content, std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    const TVelocityTable& curve = content.curve;
    const int side = static_cast<int>(std::min<std::uint32_t>({maxWidth, maxHeight, Largest}));
    surface_ = {reinterpret_cast<unsigned char*>(pixels_.data()), side, side, side * 4};
    // A host that allows 0 or 1 pixel gets the surface with nothing drawn.
    if (side < 2)
        return &surface_;
    std::fill_n(pixels_.begin(), side * side, Background);
    // Velocity v at x = v * (side - 1) / 127; output up from the bottom row.
    const auto at = [side](int velocity) { return velocity * (side - 1) / 127; };
    const auto value = [](std::int16_t entry) { return std::clamp<int>(entry, 0, 127); };
    // Drawn first: the curve and the marks stay whole over them.
    const int tick = std::max(2, side / 32);
    // At side 256 a tick is 8 pixels high, and key 64 stands at x = 64 * 255 / 127 = 128.
    for (std::size_t key = 0; key < content.keys.size(); ++key)
        if (const int steps = KeyStepsAtMiddle(content.keys[key]); steps != 0)
            for (int y = side - tick; y < side; ++y)
                Plot(at(static_cast<int>(key)), y, steps < 0 ? Softer : Louder);
    if (content.dropped)
        for (int x = 0; x < side; ++x)
            Plot(x, 0, Dropped);
    Segment(0, side - 1, side - 1, 0, Identity);
    for (int v = 1; v < 127; ++v)
        Segment(at(v), side - 1 - at(value(curve[static_cast<std::size_t>(v)])), at(v + 1),
                side - 1 - at(value(curve[static_cast<std::size_t>(v + 1)])), Line);
    for (const TPlayedMark& mark : content.marks) {
        const int x = at(mark.In), y = side - 1 - at(mark.Out);
        for (int d = -2; d <= 2; ++d) {
            Plot(x + d, y, Mark);
            Plot(x, y + d, Mark);
        }
    }
    return &surface_;
}
