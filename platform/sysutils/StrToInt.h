#pragma once
// Integer conversion with the old run-time library's syntax: leading spaces, an optional sign,
// then decimal digits or '$' and hexadecimal digits, and nothing after them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline namespace keyshaper_platform {

std::optional<std::int32_t> TryStrToInt(std::string_view text);

// Throws EConvertError "'text' is not an integer" (in the user's language) when the text is not an integer; control
// characters in the text are shown as \xNN.
std::int32_t StrToInt(std::string_view text);

// The conversion error for a text that is no integer, as StrToInt raises it.
[[noreturn]] void RaiseNotAnInteger(std::string_view text);

// The same text's value kept as a signed 16-bit number, its low 16 bits, however long the
// number is (70000 is 4464, 99999999999999999999999 is 65535's pattern, -1); nothing when it is
// no number.
std::optional<std::int16_t> TryStrToLow16(std::string_view text);

// The text as a message can show it: control characters and bytes that are no part of a UTF-8
// character as \xNN, C1 controls in UTF-8 and characters that show nothing (zero-width ones, the
// byte order mark, the controls of the text's direction) as \uNNNN, so that a terminal or a
// message box shows what a file holds instead of obeying or hiding it.
std::string PrintableText(std::string_view text);

} // namespace keyshaper_platform
