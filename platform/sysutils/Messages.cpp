/*
 * Builds the program's message texts in the user's language. Each message function passes an
 * English pattern to TranslatedText, which asks the installed translator or falls back to the
 * English, and FilledText then puts file names, line numbers and quoted input in place of the
 * marks. Looking up comes before filling because the catalogue is keyed by the pattern, not by the
 * finished text. The translator is the only shared state, so a text built before
 * SetMessageTranslator is called stays English.
 */
#include "platform/sysutils/Messages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

inline namespace keyshaper_platform {

MessageLanguage UserMessageLanguage()
{
    // The first of these that is set decides, as it does for every other program.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as unset: LC_ALL="" with LANG=ja_JP.UTF-8 gives
        // Japanese, while LC_ALL=C with the same LANG gives English.
        if (value && *value)
            return std::string_view(value).substr(0, 2) == "ja" ? MessageLanguage::Japanese : MessageLanguage::English;
    }
    return MessageLanguage::English;
}

namespace {

std::atomic<MessageTranslator> translator{nullptr};

} // namespace

// Appended piece by piece: GCC 12 warns (-Wrestrict, a false alarm) on "'" + string + "'".
std::string QuotedText(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

void SetMessageTranslator(MessageTranslator given) { translator.store(given); }

std::string TranslatedText(const char* scope, const char* english)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it
    // in between.
    const MessageTranslator lookUp = translator.load();
    return lookUp ? lookUp(scope, english) : std::string(english);
}

std::string FilledText(std::string text, std::initializer_list<std::string_view> arguments)
{
    // One pass from the left: what an argument brings in (a file named "%2", say) is never read
    // as a mark itself.
    std::string filled;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A character below '0' wraps to a huge number and fails the range test; a '%' at the very
        // end gets 0 and stays as text.
        const std::size_t number = at + 1 < text.size() ? static_cast<std::size_t>(text[at + 1] - '0') : 0;
        // Marks are one digit, so "%12" is argument 1 followed by "2"; a mark with no matching
        // argument is kept as written.
        if (text[at] == '%' && number >= 1 && number <= arguments.size() && number <= 9) {
            filled += *(arguments.begin() + (number - 1));
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}

std::string CannotWriteText(std::string_view fileName)
{
    return FilledText(TranslatedText("Platform", "Cannot write to %1"), {fileName});
}

std::string CannotReadText(std::string_view fileName, int error)
{
    return FilledText(TranslatedText("Platform", "%1 cannot be read: %2"), {fileName, std::strerror(error)});
}

std::string NotAnIntegerText(std::string_view shownText)
{
    // The quoted temporary outlives the call, and FilledText returns its own copy, so no view is
    // left dangling.
    return FilledText(TranslatedText("Platform", "%1 is not an integer"), {QuotedText(shownText)});
}

std::string CurveLineNotANumberText(std::string_view fileName, std::size_t line, std::string_view shownText)
{
    return FilledText(TranslatedText("Platform", "%1 line %2: %3 is not a number"),
                      {fileName, std::to_string(line), QuotedText(shownText)});
}

std::string CurveLineEmptyText(std::string_view fileName, std::size_t line)
{
    return FilledText(TranslatedText("Platform", "%1 line %2 is empty: a curve has a number on each of its 128 lines"),
                      {fileName, std::to_string(line)});
}

std::string CurveTooShortText(std::string_view fileName, std::size_t lines)
{
    if (lines == 0)
        return FilledText(TranslatedText("Platform", "%1 is empty: a curve has 128 lines"), {fileName});
    if (lines == 1)
        return FilledText(TranslatedText("Platform", "%1 has 1 line: a curve has 128"), {fileName});
    return FilledText(TranslatedText("Platform", "%1 has %2 lines: a curve has 128"), {fileName, std::to_string(lines)});
}

std::string CurveTooLongText(std::string_view fileName, std::size_t line, std::string_view shownText)
{
    return FilledText(TranslatedText("Platform", "%1 line %2: %3 follows the 128 lines of a curve"),
                      {fileName, std::to_string(line), QuotedText(shownText)});
}

std::string ErrorEnding() { return TranslatedText("Platform", "."); }

std::string EndedError(std::string_view message)
{
    const std::string ending = ErrorEnding();
    std::string text(message);
    // Only the English ending gives way to '?' or '!'; an empty message still becomes ".".
    if (ending == "." && !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!'))
        return text;
    if (text.ends_with(ending))
        return text;
    return text + ending;
}

} // namespace keyshaper_platform
