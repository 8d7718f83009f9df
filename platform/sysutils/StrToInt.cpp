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
        } else {
            shown.append(text.substr(i, length));
            i += length - 1;
        }
    }
    return shown;
}

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size())
        return std::nullopt;

    // Decimal values must fit the signed range, hexadecimal ones 32 bits as a bit pattern.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        if (value > limit)
            return std::nullopt;
    }
    const auto pattern = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

std::int32_t StrToInt(std::string_view text)
{
    if (auto value = TryStrToInt(text))
        return *value;
    RaiseNotAnInteger(text);
}

void RaiseNotAnInteger(std::string_view text) { throw EConvertError(NotAnIntegerText(PrintableText(text))); }

} // namespace keyshaper_platform
