#pragma once
// The texts the run-time library and the program raise. They are written in English and looked up
// in the program's catalogue of translations, where the program has given one (the window's Qt
// translations); a caller without one reads them in English.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

inline namespace keyshaper_platform {

// Marks a text for the catalogue without looking it up, where the lookup comes later.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, text) text
#endif

enum class MessageLanguage { English, Japanese };

// The user's language: Japanese under a Japanese locale (LC_ALL, then LC_MESSAGES, then LANG).
// Read from the environment at each call: cheap, and never on the delivery path.
MessageLanguage UserMessageLanguage();

// Looks an English text up in the catalogue; `scope` groups the texts as the catalogue does.
using MessageTranslator = std::string (*)(const char* scope, const char* english);
void SetMessageTranslator(MessageTranslator translator);
// The text in the user's language, or as given where there is no catalogue or no entry for it.
std::string TranslatedText(const char* scope, const char* english);
// A text with %1, %2, ... replaced by the arguments, in order.
std::string FilledText(std::string text, std::initializer_list<std::string_view> arguments);

// The text between single quotes, as the messages show what a user typed or a file held.
std::string QuotedText(std::string_view text);
// "Cannot write to <file>".
std::string CannotWriteText(std::string_view fileName);
// "<file> cannot be read: <the system's reason>".
std::string CannotReadText(std::string_view fileName, int error);
// "'<text>' is not an integer".
std::string NotAnIntegerText(std::string_view shownText);
// A curve file's faults, by line (counted from 1).
std::string CurveLineNotANumberText(std::string_view fileName, std::size_t line, std::string_view shownText);
std::string CurveLineEmptyText(std::string_view fileName, std::size_t line);
std::string CurveTooShortText(std::string_view fileName, std::size_t lines);
std::string CurveTooLongText(std::string_view fileName, std::size_t line, std::string_view shownText);
// What ends an error's text: "." in English.
std::string ErrorEnding();
// An error's text as the user reads it: the message and its ending, no doubled full stop.
std::string EndedError(std::string_view message);

} // namespace keyshaper_platform
