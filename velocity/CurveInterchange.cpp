/*
 * Converts velocity curves between text and a table of 128 entries. On import, comments are
 * blanked out first, then the text is read either as SFZ amp_velcurve_N lines or as a point list
 * of played and resulting velocities, and the gaps are filled by interpolation. Anything
 * unreadable ends in an EConvertError; most of these name the line, which works because blanking
 * keeps every offset and line end in place. On export, a table becomes the shortest point list
 * within a tolerance, or one SFZ line per velocity. Import and export share one rounding rule, so
 * the tolerance is judged by what an import would produce.
 */
#include "velocity/CurveInterchange.h"

#include "velocity/SmallTextFile.h"

#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"
#include "platform/sysutils/StrToInt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr const char* Context = "CurveInterchange";
// The highest velocity and also the last table index, so loops run up to and including it.
constexpr int Top = 127;

// The line (from 1) an offset of the text lies on.
std::size_t LineAt(std::string_view text, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
}

// Never returns, so callers go on below it as if their check had passed. The offset must belong to
// the same text that is handed in.
[[noreturn]] void Refuse(std::string_view text, std::size_t offset, const std::string& reason)
{
    throw EConvertError(FilledText(TranslatedText("CurveInterchange", "line %1: %2"), {std::to_string(LineAt(text, offset)), reason}));
}

// A value as the text wrote it, for a refusal: "64", "64.5".
std::string Shown(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Halves go up: 63.5 becomes 64. Both import paths and LineHolds use this; if one rounded
// differently, an exported list could come back outside its tolerance.
int Rounded(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// The text with its comments blanked out, line ends kept so that lines keep their numbers:
// `//`, `#` and `--` to the end of a line, `/* … */` anywhere.
std::string WithoutComments(std::string_view text)
{
    // Comments are overwritten, not cut out, so the length stays the same and offsets still match
    // the original. A comment between two numbers also keeps them apart.
    std::string kept(text);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Moves the outer loop's own index, captured by reference. The step back at the end
        // cancels the loop's increment, so scanning resumes exactly at `end`.
        const auto blankUntil = [&](std::size_t end) {
            for (; i < end && i < kept.size(); ++i)
                if (kept[i] != '\n')
                    kept[i] = ' ';
            --i;
        };
        if (kept.compare(i, 2, "/*") == 0) {
            const std::size_t end = kept.find("*/", i + 2);
            blankUntil(end == std::string::npos ? kept.size() : end + 2);
        } else if (kept.compare(i, 2, "//") == 0 || kept.compare(i, 2, "--") == 0 || kept[i] == '#') {
            blankUntil(kept.find('\n', i) == std::string::npos ? kept.size() : kept.find('\n', i));
        }
    }
    return kept;
}

// Compares characters directly, so the result depends neither on the locale nor on the sign of
// char, as std::isspace would.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool Opens(char c) { return c == '[' || c == '{'; }
bool Closes(char c) { return c == ']' || c == '}'; }

// The offset is kept beside the number so that checks made after parsing can still name the line
// it came from.
struct Point {
    double value;
    std::size_t offset;  // where the text wrote it
};

// Where the bracket group that opens at `begin` closes (one past it); npos when it does not.
std::size_t GroupEnd(std::string_view text, std::size_t begin)
{
    // `begin` must be on an opening bracket; otherwise the depth is 0 at once and the scan stops
    // after one character. For "[[1 2] [3 4]]" the depth returns to 0 only at the last bracket,
    // giving 13.
    int depth = 0;
    for (std::size_t i = begin; i < text.size(); ++i) {
        depth += Opens(text[i]) ? 1 : Closes(text[i]) ? -1 : 0;
        if (depth == 0)
            return i + 1;
    }
    return std::string_view::npos;
}

// The lists of numbers from the first opening bracket to the one that closes it and the group
// right after it, if any (or, with no bracket, after a label's '='): apart by ';', or each in
// brackets of its own.
std::vector<std::vector<Point>> ReadLists(std::string_view text)
{
    // Text before the first bracket is skipped, so a label such as "Velocity =" needs no parsing.
    std::size_t begin = text.find_first_of("[{");
    std::size_t end = text.size();
    if (begin == std::string_view::npos) {
        const std::size_t label = text.find('=');
        begin = label == std::string_view::npos ? 0 : label + 1;
    } else {
        // Takes in each group that follows with nothing but blanks, commas or semicolons between,
        // so "[0 127]; [0 100]" is read as a whole. `end` stays just past the last group while
        // `group` looks ahead for another.
        for (std::size_t group = begin; group < text.size() && Opens(text[group]);) {
            end = GroupEnd(text, group);
            if (end == std::string_view::npos)
                Refuse(text, text.size(), TranslatedText("CurveInterchange", "a bracket is not closed"));
            group = end;
            while (group < text.size() && (IsBlank(text[group]) || text[group] == ',' || text[group] == ';'))
                ++group;
        }
        // Other text after the groups means a second labelled list was pasted along. It is refused
        // rather than ignored, since choosing one would be a guess.
        for (std::size_t i = end; i < text.size(); ++i)
            if (!IsBlank(text[i]) && text[i] != ',' && text[i] != ';')
                Refuse(text, i, TranslatedText("CurveInterchange", "more than one point list: paste the one line for your keyboard"));
    }
    // Starts with one empty list, so back() is valid from the first number on.
    std::vector<std::vector<Point>> lists(1);
    // In "[[0 127] [0 100]]" the second bracket just opens, the first closing one sets this flag,
    // and the next opening one therefore starts list two. In "[0 127]; [0 100]" the semicolon
    // starts it and clears the flag, so the bracket after it does not start a third.
    bool closedOne = false;  // a bracketed list ended: the next opening bracket begins another
    for (std::size_t i = begin; i < end;) {
        const char c = text[i];
        if (IsBlank(c) || c == ',') {
            ++i;
        } else if (c == ';' || (Opens(c) && closedOne)) {
            // A new list is begun only after a filled one, so repeated separators add nothing and
            // only the last list can be empty.
            if (!lists.back().empty())
                lists.emplace_back();
            closedOne = false;
            ++i;
        } else if (Opens(c)) {
            ++i;
        } else if (Closes(c)) {
            closedOne = !lists.back().empty();
            ++i;
        } else {
            double value = 0;
            const char* first = text.data() + i;
            const char* last = text.data() + end;
            // std::from_chars accepts a minus sign but no plus, so a plus is stepped over here.
            if (*first == '+')
                ++first;
            // Reads a decimal point whatever the locale, so "64,5" is two numbers, 64 and 5. The
            // number must be followed by a separator, a closing bracket or the end; "64x" is
            // refused whole instead of being read as 64. Testing for the end first keeps *stop
            // from being read beyond the range.
            const auto [stop, error] = std::from_chars(first, last, value);
            if (error != std::errc() || (stop != last && !IsBlank(*stop) && *stop != ',' && *stop != ';' && !Closes(*stop))) {
                std::size_t wordEnd = i;
                while (wordEnd < end && !IsBlank(text[wordEnd]) && text[wordEnd] != ',' && text[wordEnd] != ';' &&
                       !Closes(text[wordEnd]))
                    ++wordEnd;
                Refuse(text, i, FilledText(TranslatedText("CurveInterchange", "'%1' is not a number"), {PrintableText(text.substr(i, wordEnd - i))}));
            }
            lists.back().push_back({value, i});
            i = static_cast<std::size_t>(stop - text.data());
        }
    }
    // Drops the empty list left by a trailing semicolon but keeps a lone one. Callers can thus
    // rely on at least one list, and on none being empty when there are several.
    if (lists.back().empty() && lists.size() > 1)
        lists.pop_back();
    return lists;
}

// Draws straight lines between the points and reads them at each velocity. Needs equally long
// lists of at least two points with strictly rising `ins`, all checked by ImportPointList. Played
// 0, 64, 127 becoming 0, 80, 127 gives at 96: 80 + 47 * 32 / 63 = 103.87, so 104.
TVelocityTable JoinedPoints(const std::vector<Point>& ins, const std::vector<Point>& outs)
{
    TVelocityTable curve{};
    std::size_t segment = 0;
    for (int v = 0; v <= Top; ++v) {
        // Since v only grows, the segment never has to move back. The size test stops at the last
        // segment, so segment + 1 stays a valid index.
        while (segment + 2 < ins.size() && ins[segment + 1].value < v)
            ++segment;
        const double x0 = ins[segment].value, x1 = ins[segment + 1].value;
        const double y0 = outs[segment].value, y1 = outs[segment + 1].value;
        double y;
        if (v <= ins.front().value)
            y = outs.front().value;
        else if (v >= ins.back().value)
            y = outs.back().value;
        else
            y = y0 + (y1 - y0) * (v - x0) / (x1 - x0);
        curve[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(std::clamp(Rounded(y), 0, Top));
    }
    return curve;
}

// The order of the checks matters: the number of lists comes before they are indexed, their
// lengths before points are compared in pairs, and the range before the slope. With no numbers at
// all there is no offset to point to, so that refusal names no line.
TVelocityTable ImportPointList(std::string_view text)
{
    const std::vector<std::vector<Point>> lists = ReadLists(text);
    if (lists.size() == 1 && lists.front().empty())
        throw EConvertError(TranslatedText("CurveInterchange", "no point list and no amp_velcurve_N lines"));
    if (lists.size() == 1)
        Refuse(text, lists.front().front().offset,
               TranslatedText("CurveInterchange", "one list only: a point list is the velocities played, then what they become, apart by ';'"));
    if (lists.size() > 2)
        Refuse(text, lists[2].front().offset,
               TranslatedText("CurveInterchange", "more than two lists: a point list is the velocities played, then what they become"));
    const std::vector<Point>& ins = lists[0];
    const std::vector<Point>& outs = lists[1];
    for (const std::vector<Point>* list : {&ins, &outs})
        if (list->size() < 2 || list->size() > 128)
            Refuse(text, list->front().offset, FilledText(TranslatedText("CurveInterchange", "a list has %1 points: 2 to 128 are needed"), {std::to_string(list->size())}));
    if (ins.size() != outs.size())
        Refuse(text, outs.front().offset,
               FilledText(TranslatedText("CurveInterchange", "the velocities played have %1 points, the velocities they become %2"), {std::to_string(ins.size()), std::to_string(outs.size())}));
    // Written as a negated range test so that NaN, which std::from_chars can read, is refused too;
    // `value < 0 || value > Top` would let it through.
    for (const std::vector<Point>* list : {&ins, &outs})
        for (const Point& p : *list)
            if (!(p.value >= 0 && p.value <= Top))
                Refuse(text, p.offset, FilledText(TranslatedText("CurveInterchange", "%1 is out of range 0..127"), {Shown(p.value)}));
    for (std::size_t i = 1; i < ins.size(); ++i) {
        // Equal velocities are refused as well, since two points at the same place would make
        // JoinedPoints divide by zero. Results may repeat, which gives a flat stretch.
        if (ins[i].value <= ins[i - 1].value)
            Refuse(text, ins[i].offset,
                   FilledText(TranslatedText("CurveInterchange", "the velocities played must rise: %1 after %2"), {Shown(ins[i].value), Shown(ins[i - 1].value)}));
        if (outs[i].value < outs[i - 1].value)
            Refuse(text, outs[i].offset,
                   FilledText(TranslatedText("CurveInterchange", "the velocities they become must not fall: %1 after %2"), {Shown(outs[i].value), Shown(outs[i - 1].value)}));
    }
    return JoinedPoints(ins, outs);
}

// SFZ's loudness law: a velocity's gain is (v / 127)², so the velocity of a gain is 127·√gain.
int VelocityOfGain(double gain) { return std::clamp(Rounded(Top * std::sqrt(gain)), 0, Top); }
// Undoes VelocityOfGain: 64 gives (64 / 127)² = 0.253953, and 127 times its root is 64 again.
// Dividing by a double avoids integer division, which would give 0 for everything below 127.
double GainOfVelocity(int velocity) { return (velocity / double(Top)) * (velocity / double(Top)); }

// Collects the given gains by velocity, then interpolates between neighbours in gain and converts
// to a velocity last. With only velocity 64 given, at gain 1, velocity 32 has gain 0.5 and becomes
// 127 * √0.5 = 89.8, so 90.
TVelocityTable ImportSfz(std::string_view text)
{
    static constexpr std::string_view Opcode = "amp_velcurve_";
    std::map<int, std::pair<double, std::size_t>> given;  // velocity → gain, where it was written
    for (std::size_t at = text.find(Opcode); at != std::string_view::npos; at = text.find(Opcode, at + 1)) {
        // A '>' may come directly before the name, as in "<region>amp_velcurve_1=0.1".
        if (at > 0 && !IsBlank(text[at - 1]) && text[at - 1] != '>')
            continue;  // part of another opcode's name or value
        std::size_t end = at;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        const std::string_view opcode = text.substr(at, end - at);
        const std::size_t equals = opcode.find('=');
        // Without an equals sign all the rest counts as the number; if that is valid, the empty
        // value is refused further down.
        const std::string_view number = opcode.substr(Opcode.size(), equals == std::string_view::npos ? std::string_view::npos : equals - Opcode.size());
        int velocity = -1;
        const auto [numberEnd, numberError] = std::from_chars(number.data(), number.data() + number.size(), velocity);
        // The whole number must be consumed, so "64x" or a missing number is refused rather than
        // cut short.
        if (numberError != std::errc() || numberEnd != number.data() + number.size() || velocity < 0 || velocity > Top)
            Refuse(text, at, FilledText(TranslatedText("CurveInterchange", "%1: the velocity must be 0 to 127"), {PrintableText(opcode)}));
        double gain = -1;
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : opcode.substr(equals + 1);
        const auto [valueEnd, valueError] = std::from_chars(value.data(), value.data() + value.size(), gain);
        if (value.empty() || valueError != std::errc() || valueEnd != value.data() + value.size() || !(gain >= 0 && gain <= 1))
            Refuse(text, at, FilledText(TranslatedText("CurveInterchange", "%1: the loudness must be a number from 0 to 1"), {PrintableText(opcode)}));
        // Repeating a line with the same gain is harmless and accepted; a different gain for the
        // same velocity suggests several regions, whose curves cannot be merged.
        if (const auto earlier = given.find(velocity); earlier != given.end() && earlier->second.first != gain)
            Refuse(text, at,
                   FilledText(TranslatedText("CurveInterchange", "amp_velcurve_%1 is given twice, on line %2 and here: take the lines of one region"), {std::to_string(velocity), std::to_string(LineAt(text, earlier->second.second))}));
        given[velocity] = {gain, at};
    }
    // SFZ's own ends where the file gives none: silence at 0, full loudness at 127.
    given.try_emplace(0, 0.0, 0);
    // try_emplace leaves a value from the file alone. Having both ends in the map is also what
    // keeps the walk below inside it.
    given.try_emplace(Top, 1.0, 0);
    TVelocityTable curve{};
    auto upper = given.begin();
    for (int v = 0; v <= Top; ++v) {
        // Moves to the first given velocity at or above v. Key 127 stops it before the end, and
        // key 0 matches v = 0 exactly, so std::prev is never called on the first element.
        while (upper->first < v)
            ++upper;
        double gain = upper->second.first;
        if (upper->first > v) {
            const auto lower = std::prev(upper);
            gain = lower->second.first + (upper->second.first - lower->second.first) * (v - lower->first) / (upper->first - lower->first);
        }
        curve[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(VelocityOfGain(gain));
    }
    return curve;
}

// Exports read the table through this, so an entry of 200 counts as 127 and one of -1 as 0, also
// when checking whether the curve falls.
int Entry(const TVelocityTable& curve, int v) { return std::clamp<int>(curve[static_cast<std::size_t>(v)], 0, Top); }

// The line from point a to point b gives every entry between within the tolerance, rounded as an
// import rounds it.
bool LineHolds(const TVelocityTable& curve, int a, int b, int tolerance)
{
    // Neighbouring points have nothing between them and so hold at any tolerance, which guarantees
    // FewestPoints a way to every entry.
    const double y0 = Entry(curve, a), y1 = Entry(curve, b);
    for (int v = a + 1; v < b; ++v)
        if (std::abs(Rounded(y0 + (y1 - y0) * (v - a) / double(b - a)) - Entry(curve, v)) > tolerance)
            return false;
    return true;
}

// The fewest points from 0 to 127 whose lines hold: for each entry, the shortest way to reach it.
std::vector<int> FewestPoints(const TVelocityTable& curve, int tolerance)
{
    // A falling curve is refused before the search, because ImportPointList would not take the
    // resulting list back.
    for (int v = 1; v <= Top; ++v)
        if (Entry(curve, v) < Entry(curve, v - 1))
            throw EConvertError(FilledText(TranslatedText("CurveInterchange", "the curve falls from %1 to %2 at velocity %3: a point list only rises"), {std::to_string(Entry(curve, v - 1)), std::to_string(Entry(curve, v)), std::to_string(v)}));
    // steps[b] is the fewest lines needed to get from 0 to b, and from[b] the point before b on
    // that way.
    std::array<int, Top + 1> steps{}, from{};
    steps.fill(std::numeric_limits<int>::max());
    steps[0] = 0;
    // Rising b means every steps[a] is final when used, and none is still the maximum, so adding 1
    // cannot overflow. The cheap comparison comes before LineHolds, which then runs only where the
    // way would get shorter.
    for (int b = 1; b <= Top; ++b)
        for (int a = 0; a < b; ++a)
            if (steps[static_cast<std::size_t>(a)] + 1 < steps[static_cast<std::size_t>(b)] && LineHolds(curve, a, b, tolerance)) {
                steps[static_cast<std::size_t>(b)] = steps[static_cast<std::size_t>(a)] + 1;
                from[static_cast<std::size_t>(b)] = a;
            }
    // Walks back from 127; from[b] is below b, so this reaches 0. Both ends are included, hence 2
    // to 128 points, just what an import accepts. An identity curve gives 0 and 127 alone.
    std::vector<int> points{Top};
    while (points.back() != 0)
        points.push_back(from[static_cast<std::size_t>(points.back())]);
    std::reverse(points.begin(), points.end());
    return points;
}

} // namespace

// One occurrence of the opcode name outside comments selects the SFZ reader. Comments go first, so
// a name mentioned only in one does not sway the choice.
TVelocityTable ImportCurveText(std::string_view text)
{
    const std::string plain = WithoutComments(text);
    if (plain.find("amp_velcurve_") != std::string::npos)
        return ImportSfz(plain);
    return ImportPointList(plain);
}

TVelocityTable ImportCurveFile(const std::string& filename)
{
    // QT_TRANSLATE_NOOP only marks the literals for translation and leaves them unchanged, so they
    // can sit in a constant.
    static constexpr TSmallFileTexts Texts{
        Context, QT_TRANSLATE_NOOP("CurveInterchange", "Cannot open %1: it is %2, not a file"),
        QT_TRANSLATE_NOOP("CurveInterchange", "Cannot open %1"), QT_TRANSLATE_NOOP("CurveInterchange", "Cannot read %1"),
        QT_TRANSLATE_NOOP("CurveInterchange", "'%1' is no curve to import: it is larger than %2 bytes")};
    // Read outside the try block, so errors about opening, reading or size keep their own wording;
    // only refusals of the content get the file name put in front.
    const std::string text = ReadSmallTextFile(filename, MaxImportFileBytes, Texts);
    try {
        return ImportCurveText(text);
    } catch (const EConvertError& e) {
        throw EConvertError(FilledText(TranslatedText("CurveInterchange", "'%1' is no curve to import: %2"), {filename, e.what()}));
    }
}

// The points themselves carry exact entries; only velocities between them may be off, by at most
// `tolerance`. The text can be imported again, for example "Velocity = [0, 127; 0, 127]" for an
// identity curve. Throws EConvertError if the curve falls anywhere.
TPointList PointList(const TVelocityTable& curve, int tolerance)
{
    const std::vector<int> points = FewestPoints(curve, tolerance);
    std::string ins, outs;
    for (const int v : points) {
        ins += (ins.empty() ? "" : ", ") + std::to_string(v);
        outs += (outs.empty() ? "" : ", ") + std::to_string(Entry(curve, v));
    }
    return {"Velocity = [" + ins + "; " + outs + "]", points.size()};
}

// Starts at velocity 1, so entry 0 is not written and an import fills in silence there. Six
// decimals are enough to get each entry back: the rounding shifts even velocity 1, the most
// sensitive, by only about 0.004. The longest line has 26 characters and fits the buffer.
std::string SfzCurveText(const TVelocityTable& curve)
{
    std::string text;
    for (int v = 1; v <= Top; ++v) {
        char line[48];
        std::snprintf(line, sizeof line, "amp_velcurve_%d=%.6f\n", v, GainOfVelocity(Entry(curve, v)));
        text += line;
    }
    return text;
}
