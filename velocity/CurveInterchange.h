#pragma once
// Curves in the forms other tools keep them: a point list, as players share them by keyboard
// ("Velocity = [0, 16, 48, 83, 127; 3, 29, 64, 96, 127]": the velocities played, then what they
// become, joined by straight lines), and a sampler's SFZ lines ("amp_velcurve_64=0.25": the
// loudness, 0 to 1, of a velocity, under SFZ's law gain = (v / 127)²).

#include "velocity/VelocityMap.h"

#include <cstddef>
#include <string>
#include <string_view>

// The curve a text gives: SFZ when it holds amp_velcurve_N lines, a point list otherwise. Throws
// EConvertError naming the line and the reason when it cannot be read.
TVelocityTable ImportCurveText(std::string_view text);
// The same for a file's text; throws EInOutError when it cannot be read, EConvertError naming the
// file, the line and the reason.
TVelocityTable ImportCurveFile(const std::string& filename);
inline constexpr std::size_t MaxImportFileBytes = 256 * 1024;

// The point list with the fewest points whose straight lines give every entry within `tolerance`
// steps (0: exactly), as "Velocity = [ins; outs]", and how many points it has. The curve's entries
// are taken within 0..127; throws EConvertError when the curve falls somewhere, which a point
// list cannot say.
struct TPointList {
    std::string Text;
    std::size_t Points = 0;
};
TPointList PointList(const TVelocityTable& curve, int tolerance = 0);

// amp_velcurve_N lines for velocities 1 to 127 (0 is a note-off), for a region of an SFZ file.
std::string SfzCurveText(const TVelocityTable& curve);
