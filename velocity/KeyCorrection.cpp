#include "velocity/KeyCorrection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// Of an even count, the middle of the two middle values: an even count is no reason to lean.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// How widely values lie around their median, as a standard deviation would for a normal spread
// (1.4826 times the median absolute deviation), so that a stray hit does not count.
double Spread(const std::vector<double>& values, double around)
{
    std::vector<double> deviations;
    for (const double v : values)
        deviations.push_back(std::abs(v - around));
    return 1.4826 * Median(deviations);
}

// A straight line through points (x, y) by least squares, then again without the stray points
// (more than three spreads off it) where at least `leastKept` remain.
struct TFittedLine {
    double Level = 0;  // at x = 0
    double Slope = 0;  // 0 where the x do not differ
    double Spread = 0;      // of the points around the first line
    double KeptSpread = 0;  // of the points kept around the line given
    double SquaresOfX = 0;  // the kept x's squared deviations from their mean, summed
    std::size_t Kept = 0;   // points within three spreads of the first line
};

TFittedLine LineThrough(const std::vector<std::pair<double, double>>& points, std::size_t leastKept)
{
    const auto fit = [](const std::vector<std::pair<double, double>>& through) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : through) {
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double n = static_cast<double>(through.size());
        const double d = n * sxx - sx * sx;
        const double slope = d != 0 ? (n * sxy - sx * sy) / d : 0;
        return std::tuple{(sy - slope * sx) / n, slope, d / n};
    };
    const auto residuals = [](const std::vector<std::pair<double, double>>& through, double level, double slope) {
        std::vector<double> off;
        for (const auto& [x, y] : through)
            off.push_back(y - (level + slope * x));
        return off;
    };
    TFittedLine line;
    std::tie(line.Level, line.Slope, line.SquaresOfX) = fit(points);
    const std::vector<double> first = residuals(points, line.Level, line.Slope);
    line.Spread = line.KeptSpread = Spread(first, 0);
    std::vector<std::pair<double, double>> kept;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (std::abs(first[i]) <= 3 * std::max(line.Spread, 1.0))
            kept.push_back(points[i]);
    line.Kept = kept.size();
    if (kept.size() != points.size() && kept.size() >= std::max<std::size_t>(leastKept, 1)) {
        std::tie(line.Level, line.Slope, line.SquaresOfX) = fit(kept);
        line.KeptSpread = Spread(residuals(kept, line.Level, line.Slope), 0);
    }
    return line;
}

// The touch around a note: a line fitted through the notes on other keys up to `Reach` notes before
// and after it (stray hits left out), read at the note. Nothing where too few notes lie on either
// side, or where they lie too widely around any line (a leap from soft to loud, a wild passage).
constexpr std::size_t Reach = 8;
constexpr std::size_t OnEachSide = 2;
constexpr double WidestTouch = 12;

std::optional<double> TouchAround(std::span<const TKeyedNote> notes, std::span<const double> corrected, std::size_t at)
{
    std::vector<std::pair<double, double>> around;  // (place against the note, corrected velocity)
    std::size_t before = 0, after = 0;
    const std::size_t first = at >= Reach ? at - Reach : 0, last = std::min(notes.size() - 1, at + Reach);
    for (std::size_t j = first; j <= last; ++j)
        if (j != at && notes[j].Key != notes[at].Key) {
            around.emplace_back(static_cast<double>(j) - static_cast<double>(at), corrected[j]);
            ++(j < at ? before : after);
        }
    if (before < OnEachSide || after < OnEachSide)
        return std::nullopt;
    const TFittedLine line = LineThrough(around, 2 * OnEachSide);
    if (line.Spread > WidestTouch)
        return std::nullopt;
    return line.Level;
}

// The level of a typical key and how far the black keys lie from it: the pair that the keys told
// lie closest to (least absolute distance), the black keys' part as small as that allows, so
// that neither a minority of hot keys nor a tie among the white keys sets the level.
struct TKeyLevels {
    double White = 0;
    double Black = 0;
};

TKeyLevels TypicalLevels(const TKeyCalibration& calibration)
{
    std::vector<double> white, black;
    for (std::size_t key = 0; key < calibration.Keys.size(); ++key)
        if (calibration.Keys[key].Enough)
            (BlackKey(key) ? black : white).push_back(calibration.Keys[key].Offset);
    const auto distance = [](const std::vector<double>& values, double from) {
        double sum = 0;
        for (const double v : values)
            sum += std::abs(v - from);
        return sum;
    };
    std::vector<double> candidates = white;
    if (candidates.empty())
        candidates = black;
    TKeyLevels best;
    double bestCost = std::numeric_limits<double>::infinity();
    for (const double level : candidates) {
        std::vector<double> apart;
        for (const double b : black)
            apart.push_back(b - level);
        const double blackApart = black.empty() ? 0 : Median(apart);
        const double cost = distance(white, level) + distance(black, level + blackApart) + 0.1 * std::abs(blackApart);
        if (cost < bestCost - 1e-9) {
            bestCost = cost;
            best = {level, level + blackApart};
        }
    }
    return best;
}

int Steps(double steps) { return static_cast<int>(std::clamp(std::lround(steps), -127L, 127L)); }

// How fast a key's notes (touch, played) rise with the touch, and how uncertain that is: only where
// they span soft and loud touches widely enough to tell it.
constexpr std::size_t NotesForGain = 8;
constexpr double WidestTouchesForGain = 10;  // the touches' standard deviation, at least (steps)

struct TRise {
    double Slope = 1;
    double Uncertainty = 0;
};

std::optional<TRise> FittedRise(const std::vector<std::pair<double, double>>& notes)
{
    if (notes.size() < NotesForGain)
        return std::nullopt;
    const TFittedLine line = LineThrough(notes, NotesForGain);
    if (line.Kept < NotesForGain || std::sqrt(line.SquaresOfX / static_cast<double>(line.Kept)) < WidestTouchesForGain)
        return std::nullopt;
    return TRise{line.Slope, std::max(line.KeptSpread, 1.0) / std::sqrt(line.SquaresOfX)};
}

// Each key's gain against the typical key's: a rise all keys share is the player's (or the touch
// line's, which follows a phrase's peaks a little late), not the keys'. A key keeps 1 unless it
// differs by more than its notes can blur, so that an even key is not bent by the spread of a hand.
std::array<double, 128> KeysGains(const std::array<std::vector<std::pair<double, double>>, 128>& judged)
{
    std::array<std::optional<TRise>, 128> rises;
    std::vector<double> slopes;
    for (std::size_t key = 0; key < judged.size(); ++key)
        if ((rises[key] = FittedRise(judged[key])))
            slopes.push_back(rises[key]->Slope);
    const double typical = slopes.size() >= 2 ? Median(slopes) : 1;
    std::array<double, 128> gains;
    gains.fill(1);
    for (std::size_t key = 0; key < judged.size(); ++key)
        if (rises[key] && typical > 0) {
            const double gain = rises[key]->Slope / typical;
            if (std::abs(gain - 1) > std::max(2 * rises[key]->Uncertainty / typical, 0.1))
                gains[key] = std::clamp(gain, 0.5, 2.0);
        }
    return gains;
}

} // namespace

TKeyCalibration CalibrateKeys(std::span<const TKeyedNote> all, std::size_t enoughNotes)
{
    std::vector<TKeyedNote> notes;
    for (const TKeyedNote& note : all)
        if (note.Key < 128 && note.Velocity > 0 && note.Velocity < 128)
            notes.push_back(note);
    TKeyCalibration calibration;
    std::array<std::vector<double>, 128> velocities;
    for (const TKeyedNote& note : notes)
        velocities[note.Key].push_back(note.Velocity);
    for (std::size_t key = 0; key < velocities.size(); ++key) {
        calibration.Keys[key].Notes = velocities[key].size();
        calibration.Keys[key].Median = static_cast<int>(std::lround(Median(velocities[key])));
    }
    // The touch and the keys' offsets (and gains) fitted in turn: the touch around each note from
    // the notes as corrected so far, then each key from how its notes lie against that touch.
    std::vector<double> corrected(notes.size());
    std::array<double, 128> offset{};
    std::array<double, 128> gain;
    gain.fill(1);  // as the touch rises; each key's against the typical key's
    std::array<std::vector<double>, 128> lies;
    std::array<std::vector<std::pair<double, double>>, 128> judged;  // (touch, played)
    for (int round = 0; round < 4; ++round) {
        for (std::size_t i = 0; i < notes.size(); ++i)
            corrected[i] = 64 + (notes[i].Velocity - 64 - offset[notes[i].Key]) / gain[notes[i].Key];
        for (auto& key : judged)
            key.clear();
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (const std::optional<double> touch = TouchAround(notes, corrected, i))
                judged[notes[i].Key].emplace_back(*touch, notes[i].Velocity);
        gain = KeysGains(judged);
        for (std::size_t key = 0; key < judged.size(); ++key) {
            lies[key].clear();
            for (const auto& [touch, played] : judged[key])
                lies[key].push_back(played - 64 - gain[key] * (touch - 64));
            offset[key] = Median(lies[key]);
        }
    }
    std::size_t told = 0;
    for (std::size_t key = 0; key < lies.size(); ++key) {
        TKeyCalibration::Key& k = calibration.Keys[key];
        k.Judged = lies[key].size();
        k.Offset = offset[key];
        k.Gain = gain[key];
        k.Spread = Spread(lies[key], offset[key]);
        const double uncertainty = std::max(k.Spread, 1.5) / std::sqrt(static_cast<double>(std::max<std::size_t>(k.Judged, 1)));
        k.Enough = k.Judged >= std::max<std::size_t>(enoughNotes, 1) && uncertainty <= TKeyCalibration::MostUncertainty;
        told += k.Enough;
    }
    calibration.Told = told >= 2;
    if (!calibration.Told) {
        for (auto& k : calibration.Keys)
            k.Enough = false;
        return calibration;
    }
    // Each key against its own colour; the black keys against the white ones on their own, so
    // that the one is never counted in the other.
    const TKeyLevels levels = TypicalLevels(calibration);
    calibration.BlackAgainstWhite = Steps(levels.White - levels.Black);
    for (std::size_t key = 0; key < calibration.Keys.size(); ++key) {
        // Told against a typical key of its colour from now on.
        TKeyCalibration::Key& k = calibration.Keys[key];
        k.Offset -= BlackKey(key) ? levels.Black : levels.White;
        if (k.Enough)
            calibration.PerKey[key] = KeyShapeFor(k.Offset, k.Gain);
    }
    calibration.Proposed = WithBlackAgainstWhite(calibration.PerKey, calibration.BlackAgainstWhite);
    return calibration;
}

TKeyCalibration GuideKeys(std::span<const TKeyedNote> notes, int target)
{
    std::array<std::vector<double>, 128> velocities;
    for (const TKeyedNote& note : notes)
        if (note.Key < 128 && note.Velocity > 0 && note.Velocity < 128)
            velocities[note.Key].push_back(note.Velocity);
    TKeyCalibration guide;
    bool every = true, any = false;
    for (std::size_t key = 0; key < velocities.size(); ++key) {
        TKeyCalibration::Key& k = guide.Keys[key];
        k.Notes = k.Judged = velocities[key].size();
        if (k.Notes == 0)
            continue;
        const double median = Median(velocities[key]);
        k.Median = static_cast<int>(std::lround(median));
        k.Offset = median - target;
        k.Spread = Spread(velocities[key], median);
        k.Enough = k.Notes >= TKeyCalibration::EnoughNotes && k.Spread <= SteadySpread;
        every = every && k.Enough;
        any = true;
    }
    guide.Told = any && every;
    return guide;
}

TKeyShape KeyShapeFor(double offset, double gain)
{
    // The key plays 64 + gain (touch - 64) + offset; the touch meant is that taken back.
    return KeyLine(-offset / gain, 1 / gain);
}

TKeyCorrection WithBlackAgainstWhite(const TKeyCorrection& keys, int steps)
{
    TKeyCorrection moved = keys;
    for (std::size_t key = 0; key < moved.size(); ++key)
        if (BlackKey(key))
            moved[key] = KeyShapeMoved(keys[key], steps);
    return moved;
}

int BlackAgainstWhiteIn(const TKeyCorrection& keys)
{
    std::vector<int> black, white;
    for (std::size_t key = 0; key < keys.size(); ++key)
        (BlackKey(key) ? black : white).push_back(KeyStepsAtMiddle(keys[key]));
    const auto median = [](std::vector<int>& steps) {
        const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        return *middle;
    };
    return median(black) - median(white);
}
