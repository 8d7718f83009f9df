#pragma once
// Integer conversion with the old run-time library's syntax: leading spaces, an optional sign,
// then decimal digits or '$' and hexadecimal digits, and nothing after them.

#include <cstdint>
#include <optional>
#include <string_view>

inline namespace keyshaper_platform {

std::optional<std::int32_t> TryStrToInt(std::string_view text);

// Throws EConvertError "'text' は整数ではありません" when the text is not an integer; control
// characters in the text are shown as \xNN.
std::int32_t StrToInt(std::string_view text);

// The conversion error for a text that is no integer, as StrToInt raises it.
[[noreturn]] void RaiseNotAnInteger(std::string_view text);

} // namespace keyshaper_platform
