#include "platform/sysutils/Messages.h"

#include <cstdlib>

inline namespace keyshaper_platform {

MessageLanguage UserMessageLanguage()
{
    // The first of these that is set decides, as it does for every other program.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::string_view(value).substr(0, 2) == "ja" ? MessageLanguage::Japanese : MessageLanguage::English;
    }
    return MessageLanguage::English;
}

namespace {
bool Japanese() { return UserMessageLanguage() == MessageLanguage::Japanese; }
} // namespace

std::string CannotWriteText(std::string_view fileName)
{
    if (Japanese())
        return std::string(fileName) + " に書き込めません";
    return "Cannot write to " + std::string(fileName);
}

std::string NotAnIntegerText(std::string_view shownText)
{
    const std::string quoted = "'" + std::string(shownText) + "'";
    return quoted + (Japanese() ? " は整数ではありません" : " is not an integer");
}

std::string CurveLineNotANumberText(std::string_view fileName, std::size_t line, std::string_view shownText)
{
    const std::string file(fileName), quoted = "'" + std::string(shownText) + "'";
    if (Japanese())
        return file + " " + std::to_string(line) + " 行目: " + quoted + " は整数ではありません";
    return file + " line " + std::to_string(line) + ": " + quoted + " is not a number";
}

std::string CurveLineEmptyText(std::string_view fileName, std::size_t line)
{
    const std::string file(fileName);
    if (Japanese())
        return file + " " + std::to_string(line) + " 行目が空です (曲線は各行に整数が 1 つ、128 行です)";
    return file + " line " + std::to_string(line) + " is empty: a curve has a number on each of its 128 lines";
}

std::string CurveTooShortText(std::string_view fileName, std::size_t lines)
{
    const std::string file(fileName);
    if (Japanese())
        return lines == 0 ? file + " は空です (曲線は 128 行です)"
                          : file + " は " + std::to_string(lines) + " 行しかありません (曲線は 128 行です)";
    if (lines == 0)
        return file + " is empty: a curve has 128 lines";
    return file + " has " + std::to_string(lines) + (lines == 1 ? " line" : " lines") + ": a curve has 128";
}

std::string_view ErrorEnding() { return Japanese() ? "。" : "."; }

std::string EndedError(std::string_view message)
{
    const std::string_view ending = ErrorEnding();
    std::string text(message);
    if (ending == "." && !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!'))
        return text;
    return text + std::string(ending);
}

} // namespace keyshaper_platform
