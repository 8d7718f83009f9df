#include "platform/sysutils/StrToInt.h"

#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"

#include <string>

inline namespace keyshaper_platform {

namespace {

int DigitValue(char c, unsigned base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
    }
    return -1;
}

} // namespace

namespace {

// The length of the UTF-8 sequence that starts at `at`, when it is a whole, well-formed one
// (no overlong form, no surrogate, nothing past U+10FFFF); 0 otherwise.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = at + 1; i < at + length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

// Zero-width characters, the byte order mark and the controls of the text's direction.
constexpr bool Invisible(unsigned point)
{
    return point == 0xFEFF || (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
           (point >= 0x2060 && point <= 0x2069);
}

} // namespace

std::string PrintableText(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    const auto escaped = [&](std::string& shown, const char* prefix, unsigned char value) {
        shown += prefix;
        shown += Hex[value >> 4];
        shown += Hex[value & 0x0F];
    };
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                escaped(shown, "\\x", byte);
            else
                shown += c;
            continue;
        }
        const std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0) {
            // A byte that is no part of a UTF-8 character (0x9B alone is a terminal's CSI).
            escaped(shown, "\\x", byte);
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // C1 controls (U+0080 to U+009F): a terminal obeys them as it obeys ESC.
            escaped(shown, "\\u00", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else if (const unsigned point = length == 3 ? (byte & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                                                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu)
                                                    : 0;
                   Invisible(point)) {
            // A character that shows nothing, or turns the text's direction: shown by its number.
            shown += "\\u";
            for (const int shift : {12, 8, 4, 0})
                shown += Hex[(point >> shift) & 0x0F];
            i += 2;
        } else {
            shown.append(text.substr(i, length));
            i += length - 1;
        }
    }
    return shown;
}

namespace {

// Leading spaces, a sign, '$' for hexadecimal, then digits to the end: where the digits begin,
// or nothing when there are none.
struct IntegerText {
    bool negative = false;
    unsigned base = 10;
    std::string_view digits;
};
std::optional<IntegerText> ReadIntegerText(std::string_view text)
{
    IntegerText read;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        read.negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        read.base = 16;
        ++i;
    }
    read.digits = text.substr(i);
    if (read.digits.empty())
        return std::nullopt;
    for (const char c : read.digits)
        if (DigitValue(c, read.base) < 0)
            return std::nullopt;
    return read;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    const std::optional<IntegerText> read = ReadIntegerText(text);
    if (!read)
        return std::nullopt;
    // Decimal values must fit the signed range, hexadecimal ones 32 bits as a bit pattern.
    const std::uint64_t limit = read->base == 16 ? 0xFFFFFFFFull : (read->negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (const char c : read->digits) {
        value = value * read->base + static_cast<unsigned>(DigitValue(c, read->base));
        if (value > limit)
            return std::nullopt;
    }
    const auto pattern = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(read->negative ? 0u - pattern : pattern);
}

std::optional<std::int16_t> TryStrToLow16(std::string_view text)
{
    const std::optional<IntegerText> read = ReadIntegerText(text);
    if (!read)
        return std::nullopt;
    std::uint32_t value = 0;  // the low 16 bits, however many digits there are
    for (const char c : read->digits)
        value = (value * read->base + static_cast<unsigned>(DigitValue(c, read->base))) & 0xFFFFu;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(read->negative ? 0u - value : value));
}

std::int32_t StrToInt(std::string_view text)
{
    if (auto value = TryStrToInt(text))
        return *value;
    RaiseNotAnInteger(text);
}

void RaiseNotAnInteger(std::string_view text) { throw EConvertError(NotAnIntegerText(PrintableText(text))); }

} // namespace keyshaper_platform
