/*
 * Parses text by hand into a signed 32-bit integer and makes outside text printable for messages.
 * TryStrToInt does the parsing and reports failure as an empty optional. StrToInt wraps it and
 * turns failure into the exception of RaiseNotAnInteger, which passes the text through
 * PrintableText first.
 */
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

std::string PrintableText(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // C1 controls (U+0080 to U+009F) in UTF-8: a terminal obeys them as it obeys ESC.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const auto control = static_cast<unsigned char>(text[++i]);
            shown += "\\u00";
            shown += Hex[control >> 4];
            shown += Hex[control & 0x0F];
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0x0F];
        } else {
            shown += c;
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
    // Spaces, a sign or a '$' with no digit after them are refused, as is an empty text.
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
        // Checked after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit arithmetic cannot overflow, however long the text.
        if (value > limit)
            return std::nullopt;
    }
    const auto pattern = static_cast<std::uint32_t>(value);
    // Negated as unsigned, where wrapping is defined: -2147483648 has the pattern 0x80000000,
    // whose signed negation would overflow. As a bit pattern, $FFFFFFFF gives -1 and -$FFFFFFFF
    // gives 1.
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
