#include "velocity/KeyCorrection.h"

#include "platform/sysutils/StrToInt.h"

#include "platform/sysutils/Messages.h"

#include <algorithm>
#include <charconv>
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
    const auto fit = [](const std::vector<std::pair<double, double>>& points) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : points) {
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double n = static_cast<double>(points.size());
        const double d = n * sxx - sx * sx;
        const double slope = d != 0 ? (n * sxy - sx * sy) / d : 0;
        return std::pair{(sy - slope * sx) / n, slope};
    };
    auto [level, slope] = fit(around);
    std::vector<double> residuals;
    for (const auto& [x, y] : around)
        residuals.push_back(y - (level + slope * x));
    const double spread = Spread(residuals, 0);
    if (spread > WidestTouch)
        return std::nullopt;
    std::vector<std::pair<double, double>> kept;
    for (std::size_t i = 0; i < around.size(); ++i)
        if (std::abs(residuals[i]) <= 3 * std::max(spread, 1.0))
            kept.push_back(around[i]);
    if (kept.size() != around.size() && kept.size() >= 2 * OnEachSide)
        std::tie(level, slope) = fit(kept);
    return level;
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

std::int8_t Steps(double steps) { return static_cast<std::int8_t>(std::clamp(std::lround(steps), -127L, 127L)); }

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Decimal digits, with one sign at most: "+-20" and "0x10" are no numbers.
std::optional<int> Number(std::string_view text)
{
    const bool sign = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = text.substr(sign ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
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
    // The touch and the keys' offsets fitted in turn: the touch around each note from the notes
    // as corrected so far, then each key's offset from how its notes lie against that touch.
    std::vector<double> corrected(notes.size());
    std::array<double, 128> offset{};
    std::array<std::vector<double>, 128> lies;
    for (int round = 0; round < 4; ++round) {
        for (std::size_t i = 0; i < notes.size(); ++i)
            corrected[i] = notes[i].Velocity - offset[notes[i].Key];
        for (auto& key : lies)
            key.clear();
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (const std::optional<double> touch = TouchAround(notes, corrected, i))
                lies[notes[i].Key].push_back(notes[i].Velocity - *touch);
        for (std::size_t key = 0; key < lies.size(); ++key)
            offset[key] = Median(lies[key]);
    }
    std::size_t told = 0;
    for (std::size_t key = 0; key < lies.size(); ++key) {
        TKeyCalibration::Key& k = calibration.Keys[key];
        k.Judged = lies[key].size();
        k.Offset = offset[key];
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
            calibration.PerKey[key] = Steps(-k.Offset);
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

TKeyCorrection WithBlackAgainstWhite(const TKeyCorrection& keys, int steps)
{
    TKeyCorrection moved = keys;
    for (std::size_t key = 0; key < moved.size(); ++key)
        if (BlackKey(key))
            moved[key] = static_cast<std::int8_t>(std::clamp(keys[key] + steps, -127, 127));
    return moved;
}

int BlackAgainstWhiteIn(const TKeyCorrection& keys)
{
    std::vector<int> black, white;
    for (std::size_t key = 0; key < keys.size(); ++key)
        (BlackKey(key) ? black : white).push_back(keys[key]);
    const auto median = [](std::vector<int>& steps) {
        const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        return *middle;
    };
    return median(black) - median(white);
}

std::string FormatKeyCorrection(const TKeyCorrection& keys)
{
    std::string text = "# Keyshaper key correction: key (0-127), steps added to its velocity\n";
    for (std::size_t key = 0; key < keys.size(); ++key)
        if (keys[key] != 0)
            text += std::to_string(key) + " " + std::to_string(keys[key]) + "\n";
    return text;
}

TKeyCorrectionText ParseKeyCorrection(std::string_view text)
{
    TKeyCorrection keys{};
    std::array<bool, 128> named{};
    std::size_t lineNumber = 0;
    const auto bad = [&](const char* why, std::initializer_list<std::string_view> values) {
        return TKeyCorrectionText{std::nullopt, lineNumber, FilledText(TranslatedText("KeyCorrection", why), values)};
    };
    while (!text.empty()) {
        ++lineNumber;
        // Lines end in LF, CR LF or CR alone, as in a curve file.
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        text.remove_prefix(std::min(end + (crlf ? 2 : 1), text.size()));
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1 is not a key and its steps"), {std::to_string(lineNumber)});
        const std::optional<int> key = Number(Trimmed(line.substr(0, space)));
        const std::optional<int> steps = Number(Trimmed(line.substr(space)));
        if (!key || *key < 0 || *key > 127)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1: the key is not a number from 0 to 127"), {std::to_string(lineNumber)});
        if (!steps || *steps < -127 || *steps > 127)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1: the steps are not a number from -127 to 127"), {std::to_string(lineNumber)});
        if (named[static_cast<std::size_t>(*key)])
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1 names key %2 a second time"), {std::to_string(lineNumber), std::to_string(*key)});
        named[static_cast<std::size_t>(*key)] = true;
        keys[static_cast<std::size_t>(*key)] = static_cast<std::int8_t>(*steps);
    }
    return {keys, 0, {}};
}

std::string KeyCorrectionLine(const TKeyCorrection& keys)
{
    std::string line;
    for (std::size_t key = 0; key < keys.size(); ++key)
        if (keys[key] != 0) {
            // Appended piece by piece: GCC 12 warns falsely on a literal joined to a temporary.
            if (!line.empty())
                line += ' ';
            line += std::to_string(key);
            line += ':';
            line += std::to_string(keys[key]);
        }
    return line.empty() ? "none" : line;  // a correction of nothing is still one: it was chosen
}

TKeyCorrectionText ParseKeyCorrectionLine(std::string_view line)
{
    const auto bad = [&](const char* why, std::initializer_list<std::string_view> values) {
        return TKeyCorrectionText{std::nullopt, 1, FilledText(TranslatedText("KeyCorrection", why), values)};
    };
    if (line == "none")
        return {TKeyCorrection{}, 0, {}};
    if (Trimmed(line).empty())
        return bad(QT_TRANSLATE_NOOP("KeyCorrection", "it is empty"), {});
    TKeyCorrection keys{};
    std::array<bool, 128> named{};
    while (!line.empty()) {
        const std::size_t end = std::min(line.find(' '), line.size());
        const std::string_view pair = line.substr(0, end);
        line.remove_prefix(std::min(end + 1, line.size()));
        if (pair.empty())
            continue;  // spaces between pairs
        const std::size_t colon = pair.find(':');
        if (colon == std::string_view::npos)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "'%1' is not a key and its steps (key:steps)"), {PrintableText(pair)});
        const std::optional<int> key = Number(pair.substr(0, colon));
        const std::optional<int> steps = Number(pair.substr(colon + 1));
        if (!key || *key < 0 || *key > 127)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "in '%1' the key is not a number from 0 to 127"), {PrintableText(pair)});
        if (!steps || *steps < -127 || *steps > 127)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "in '%1' the steps are not a number from -127 to 127"),
                       {PrintableText(pair)});
        if (named[static_cast<std::size_t>(*key)])
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "key %1 is named a second time"), {std::to_string(*key)});
        named[static_cast<std::size_t>(*key)] = true;
        keys[static_cast<std::size_t>(*key)] = static_cast<std::int8_t>(*steps);
    }
    return {keys, 0, {}};
}

std::optional<TKeyCorrection> KeyCorrectionFromLine(std::string_view line) { return ParseKeyCorrectionLine(line).Keys; }
