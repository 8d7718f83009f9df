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

// The text as a message can show it: control characters as \xNN (C1 controls in UTF-8 as
// \u00NN), so that a terminal or a message box shows what a file holds instead of obeying it.
std::string PrintableText(std::string_view text);

} // namespace keyshaper_platform
