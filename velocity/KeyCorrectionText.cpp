#include "velocity/KeyCorrection.h"

#include "platform/sysutils/Messages.h"
#include "platform/sysutils/StrToInt.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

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

// A decimal number, "-6.5", "0.714" or "12", with one sign at most and no exponent.
std::optional<double> Decimal(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const std::string_view unsigned_ = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
    const std::size_t point = unsigned_.find('.');
    const bool pointed = point != std::string_view::npos;
    const std::string_view whole = unsigned_.substr(0, point), fraction = pointed ? unsigned_.substr(point + 1) : "";
    const auto digits = [](std::string_view part) { return part.find_first_not_of("0123456789") == std::string_view::npos; };
    // Digits before the point or after it, and after a point at least one.
    if ((whole.empty() && fraction.empty()) || (pointed && fraction.empty()) || !digits(whole) || !digits(fraction))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A key's line from its steps at 64 and its slope, or nothing when either is out of range.
std::optional<TKeyShape> LineOf(std::string_view steps, std::string_view slope)
{
    const std::optional<double> added = Decimal(steps), rise = Decimal(slope);
    if (!added || !rise || std::abs(*added) > MostLineSteps || *rise < LeastSlope || *rise > MostSlope)
        return std::nullopt;
    return KeyLine(*added, *rise);
}

// A key's shape as written after its key: whole steps, or its steps at 64 and its slope where one
// of `between` parts them. Nothing when it is not one; `Line` says which was meant, for the reason.
struct TReadShape {
    std::optional<TKeyShape> Shape;
    bool Line = false;
};

TReadShape ReadShape(std::string_view value, std::string_view between)
{
    if (const std::size_t apart = value.find_first_of(between); apart != std::string_view::npos)
        return {LineOf(value.substr(0, apart), Trimmed(value.substr(apart + 1))), true};
    if (const std::optional<int> steps = Number(value); steps && *steps >= -127 && *steps <= 127)
        return {KeySteps(*steps), false};
    return {};
}

// A number kept in `parts` parts of one, written as briefly as it reads back: 12, -6.5, 0.714.
std::string InParts(int value, int parts)
{
    std::string text = value < 0 ? "-" : "";
    value = std::abs(value);
    text += std::to_string(value / parts);
    std::string fraction = std::to_string(parts + value % parts).substr(1);  // leading zeros kept
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    return text;
}

// How one key's shape is written after its key: the steps, or its steps and slope joined by `between`.
std::string ShapeText(const TKeyShape& shape, char between)
{
    if (!shape.Line())
        return std::to_string(shape.Steps);
    std::string text = InParts(shape.AddedTenths, 10);
    text += between;
    text += InParts(shape.SlopeThousandths, 1000);
    return text;
}

} // namespace

std::string FormatKeyCorrection(const TKeyCorrection& keys)
{
    std::string text = "# Keyshaper key correction: key (0-127), then the steps added to its velocity,\n"
                       "# or the steps at 64 and a slope for the key's own line through 1 and 127\n";
    for (std::size_t key = 0; key < keys.size(); ++key)
        if (!keys[key].None()) {
            text += std::to_string(key);
            text += ' ';
            text += ShapeText(keys[key], ' ');
            text += '\n';
        }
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
        const std::string_view value = Trimmed(line.substr(space));
        if (!key || *key < 0 || *key > 127)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1: the key is not a number from 0 to 127"), {std::to_string(lineNumber)});
        const TReadShape shape = ReadShape(value, " \t");
        if (!shape.Shape && shape.Line)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1: the steps and slope are not a number from -63 to 63 "
                                                          "and one from 0.5 to 2"),
                       {std::to_string(lineNumber)});
        if (!shape.Shape)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1: the steps are not a number from -127 to 127"), {std::to_string(lineNumber)});
        if (named[static_cast<std::size_t>(*key)])
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "line %1 names key %2 a second time"), {std::to_string(lineNumber), std::to_string(*key)});
        named[static_cast<std::size_t>(*key)] = true;
        keys[static_cast<std::size_t>(*key)] = *shape.Shape;
    }
    return {keys, 0, {}};
}

std::string KeyCorrectionLine(const TKeyCorrection& keys)
{
    std::string line;
    for (std::size_t key = 0; key < keys.size(); ++key)
        if (!keys[key].None()) {
            // Appended piece by piece: GCC 12 warns falsely on a literal joined to a temporary.
            if (!line.empty())
                line += ' ';
            line += std::to_string(key);
            line += ':';
            line += ShapeText(keys[key], '/');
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
        // "key:steps", or "key:steps/slope" for a key's own line.
        const std::size_t colon = pair.find(':');
        if (colon == std::string_view::npos)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "'%1' is not a key and its steps (key:steps)"), {PrintableText(pair)});
        const std::optional<int> key = Number(pair.substr(0, colon));
        const std::string_view value = pair.substr(colon + 1);
        if (!key || *key < 0 || *key > 127)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "in '%1' the key is not a number from 0 to 127"), {PrintableText(pair)});
        const TReadShape shape = ReadShape(value, "/");
        if (!shape.Shape && shape.Line)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "in '%1' the steps and slope are not a number from -63 to 63 and "
                                                          "one from 0.5 to 2"),
                       {PrintableText(pair)});
        if (!shape.Shape)
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "in '%1' the steps are not a number from -127 to 127"),
                       {PrintableText(pair)});
        if (named[static_cast<std::size_t>(*key)])
            return bad(QT_TRANSLATE_NOOP("KeyCorrection", "key %1 is named a second time"), {std::to_string(*key)});
        named[static_cast<std::size_t>(*key)] = true;
        keys[static_cast<std::size_t>(*key)] = *shape.Shape;
    }
    return {keys, 0, {}};
}

std::optional<TKeyCorrection> KeyCorrectionFromLine(std::string_view line) { return ParseKeyCorrectionLine(line).Keys; }
