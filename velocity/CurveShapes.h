#pragma once
// Curves made instead of drawn: parametric shapes, a smoothing of a drawn curve, and a fit of the
// curve to what the player played. Each gives a whole table; entry 0 (a note-on at velocity 0 is
// a note-off, never rewritten) stays 0, and no shape sends a played note as 0 but the threshold,
// whose point is to send no pressure until a key is pressed past it.

#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityMap.h"

#include <optional>
#include <string>

// 127 · (v / 127)^gamma: below 1 soft touches come out louder, above 1 quieter; 1 is the identity.
TVelocityTable GammaCurve(double gamma);
// A slider from soft (-100: gamma 1/4) through even (0: gamma 1) to hard (100: gamma 4).
double GammaFromHardness(int hardness);
// 1 to 127 onto `minimum` to `maximum`, straight: a compressed (or widened) range.
TVelocityTable RangeCurve(int minimum, int maximum);
// Every velocity moved by `offset`, kept within 1 to 127.
TVelocityTable OffsetCurve(int offset);
// Every note at one velocity.
TVelocityTable FixedCurve(int velocity);
// Steeper through the middle, flatter at both ends: 0 is the identity, 100 the steepest.
TVelocityTable SCurve(int strength);
// For pressure: nothing (0) up to `threshold`, then straight up to 127 at the end of the travel;
// 0 is the identity.
TVelocityTable ThresholdCurve(int threshold);
// For pressure: straight up to 127 at `ceiling`, full from there to the end of the travel; 127
// is the identity.
TVelocityTable CeilingCurve(int ceiling);
// Each entry from 1 on the mean of itself and its `radius` neighbours on each side: a hand-drawn
// stroke evened out. Entries 1 and 127 keep their values, so the range stays.
TVelocityTable SmoothCurve(const TVelocityTable& curve, int radius = 2);

// What a fit maps the player's touch onto.
struct TTouchFit {
    double LowQuantile = 0.05;   // the player's softest notes, a stray note or two aside
    double HighQuantile = 0.95;  // and hardest
    int OutMin = 1;              // where the softest land
    int OutMax = 127;            // and the hardest
};
static constexpr std::size_t MinNotesToFit = 8;

struct TFitResult {
    std::optional<TVelocityTable> Curve;  // nothing when the notes cannot decide a curve
    std::string Why;                      // then why not
    int Low = 0, Median = 0, High = 0;    // the player's quantiles that were used
};
// The player's low quantile onto OutMin, the median onto the middle of the range, the high
// quantile onto OutMax, with a smooth monotonic curve between (and flat beyond them).
TFitResult FitToTouch(const TPlayedVelocities::Histogram& played, const TTouchFit& target = {});
