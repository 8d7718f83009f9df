#include "platform/profile/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline namespace keyshaper_platform {

namespace {

constexpr std::size_t MaxValueLength = 255;

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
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
    const EIniFileException failure(fileName_ + " に書き込めません");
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

    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::create_directories(fs::path(path_).parent_path(), ignored);
    std::string temporary = path_ + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw failure;
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const bool complete = done == content.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !complete || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw failure;
    }
}

} // namespace keyshaper_platform
