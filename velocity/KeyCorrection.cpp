#include "velocity/KeyCorrection.h"

#include "platform/sysutils/StrToInt.h"

#include "platform/sysutils/Messages.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

int Median(std::vector<int> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Of an even count, the lower of the two middle ones: a whole velocity, never one between.
    return values.size() % 2 == 1 ? values[middle] : values[middle - 1];
}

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

TKeyCalibration CalibrateKeys(std::span<const TKeyedNote> notes, std::size_t enoughNotes)
{
    std::array<std::vector<int>, 128> played;
    for (const TKeyedNote& note : notes)
        if (note.Key < 128 && note.Velocity > 0 && note.Velocity < 128)
            played[note.Key].push_back(note.Velocity);
    TKeyCalibration calibration;
    std::vector<int> medians;
    for (std::size_t key = 0; key < played.size(); ++key) {
        TKeyCalibration::Key& k = calibration.Keys[key];
        k.Notes = played[key].size();
        k.Median = Median(played[key]);
        k.Enough = k.Notes >= std::max<std::size_t>(enoughNotes, 1);
        if (k.Enough)
            medians.push_back(k.Median);
    }
    calibration.MedianOfAll = Median(medians);
    for (std::size_t key = 0; key < played.size(); ++key)
        if (calibration.Keys[key].Enough)
            calibration.Proposed[key] = static_cast<std::int8_t>(calibration.MedianOfAll - calibration.Keys[key].Median);
    return calibration;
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
