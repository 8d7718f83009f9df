#include "platform/profile/IniFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"
#include "platform/sysutils/AsciiCase.h"
#include "platform/sysutils/Messages.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <unistd.h>


inline namespace keyshaper_platform {

namespace {

constexpr std::size_t MaxValueLength = 255;

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Settings are a few short lines; a file many times larger is no settings file.
constexpr long long MaxSettingsBytes = 1 << 20;

// The file's lines, without their line ends (a stray CR before the LF included); none for a
// file that is not there.
std::vector<std::string> ReadLines(const std::string& path)
{
    const RegularFileReader file(path);
    if (file.NotRegular())
        throw EIniFileException(path + " is " + file.NotRegular() + ", not a file");
    if (file.Size() > MaxSettingsBytes)
        throw EIniFileException(path + " is larger than 1 MB: not a settings file");
    std::string content;
    std::array<char, 4096> buffer;
    while (file.Fd() >= 0 && content.size() <= MaxSettingsBytes) {
        const ssize_t n = ::read(file.Fd(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }

    std::vector<std::string> lines;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives the section's name.
bool SectionName(const std::string& line, std::string& name)
{
    const std::string t = Trimmed(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    const auto close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trimmed(t.substr(1, close - 1));
    return true;
}

bool KeyOf(const std::string& line, std::string& key, std::string& value)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = Trimmed(line.substr(0, equals));
    value = Trimmed(line.substr(equals + 1));
    return !key.empty();
}

} // namespace

std::string SettingsFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/keyshaper";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/keyshaper";
}

TIniFile::TIniFile(std::string FileName)
    : fileName_(std::move(FileName)),
      path_(fileName_.find('/') == std::string::npos ? SettingsFolder() + "/" + fileName_ : fileName_)
{
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const
{
    bool inSection = false;
    for (const std::string& line : ReadLines(path_)) {
        std::string name, key, value;
        if (SectionName(line, name))
            inSection = SameIgnoringAsciiCase(name, Section);
        else if (inSection && KeyOf(line, key, value) && SameIgnoringAsciiCase(key, Ident))
            return value.substr(0, MaxValueLength);
    }
    return Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const EIniFileException failure(CannotWriteText(fileName_));
    if (Value.find_first_of("\r\n") != std::string::npos || Ident.find_first_of("\r\n=") != std::string::npos ||
        Section.find_first_of("\r\n]") != std::string::npos)
        throw failure;

    std::vector<std::string> lines = ReadLines(path_);
    const std::string entry = Ident + "=" + Value;
    bool inSection = false, written = false;
    std::size_t sectionEnd = lines.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, key, value;
        if (SectionName(lines[i], name)) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = SameIgnoringAsciiCase(name, Section);
            sectionFound = sectionFound || inSection;
            if (inSection)
                sectionEnd = i + 1;
        } else if (inSection) {
            if (KeyOf(lines[i], key, value) && SameIgnoringAsciiCase(key, Ident)) {
                lines[i] = entry;
                written = true;
            } else if (!Trimmed(lines[i]).empty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!written) {
        if (sectionFound) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        } else {
            lines.push_back("[" + Section + "]");
            lines.push_back(entry);
        }
    }

    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << '\n';
    const std::string content = text.str();

    if (ReplaceFileAtomically(path_, content, MissingFolder::Create))
        throw failure;
}

} // namespace keyshaper_platform
