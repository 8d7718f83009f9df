#pragma once
// The texts the run-time library and the program raise, in the user's language: English by
// default, Japanese under a Japanese locale (LC_ALL, then LC_MESSAGES, then LANG).

#include <cstddef>
#include <string>
#include <string_view>

inline namespace keyshaper_platform {

enum class MessageLanguage { English, Japanese };

// Read from the environment at each call: cheap, and never on the delivery path.
MessageLanguage UserMessageLanguage();

// "<file> に書き込めません" / "Cannot write to <file>".
std::string CannotWriteText(std::string_view fileName);
// "'<text>' は整数ではありません" / "'<text>' is not an integer".
std::string NotAnIntegerText(std::string_view shownText);
// A curve file's faults, by line (counted from 1).
std::string CurveLineNotANumberText(std::string_view fileName, std::size_t line, std::string_view shownText);
std::string CurveLineEmptyText(std::string_view fileName, std::size_t line);
std::string CurveTooShortText(std::string_view fileName, std::size_t lines);
// What ends an error's text: "。" in Japanese, "." in English.
std::string_view ErrorEnding();
// An error's text as the user reads it: the message and its ending, no doubled full stop.
std::string EndedError(std::string_view message);

} // namespace keyshaper_platform
