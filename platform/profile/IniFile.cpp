#include "platform/profile/IniFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"
#include "platform/sysutils/AsciiCase.h"
#include "platform/sysutils/Messages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sstream>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>


inline namespace keyshaper_platform {

namespace {

// Kept whole up to this, far past the longest path Linux takes (4096 bytes); a longer value is
// no setting of Keyshaper's, and is refused rather than cut.
constexpr std::size_t MaxValueLength = 16384;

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
        throw EIniFileException(FilledText(TranslatedText("Platform", "%1 is %2, not a file"),
                                           {path, TranslatedText("Platform", file.NotRegular())}));
    // A file that is not there holds nothing; one that cannot be read (a loop of links, no
    // permission) is an error, not an empty file.
    if (file.Fd() < 0 && file.Error() != ENOENT)
        throw EIniFileException(CannotReadText(path, file.Error()));
    if (file.Size() > MaxSettingsBytes)
        throw EIniFileException(FilledText(TranslatedText("Platform", "%1 is larger than 1 MB: not a settings file"), {path}));
    std::string content;
    std::array<char, 4096> buffer;
    while (file.Fd() >= 0 && content.size() <= MaxSettingsBytes) {
        const ssize_t n = ::read(file.Fd(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A read that fails part-way is no end of the file: half the settings are not the settings.
        if (n < 0)
            throw EIniFileException(CannotReadText(path, errno));
        if (n == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }

    // Some editors start the file with a byte order mark, and some end lines with CR alone.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    std::string_view text(content);
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // A run of CRs, with or without an LF after it, is one line end (stray CRs before an LF
        // are an editor's, not empty lines).
        std::size_t next = end;
        while (next < text.size() && text[next] == '\r')
            ++next;
        if (next < text.size() && text[next] == '\n')
            ++next;
        text.remove_prefix(std::max(next, end + 1));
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

std::string UsersHome()
{
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

namespace {

std::string& ChosenSettingsFolder()
{
    static std::string folder;
    return folder;
}

} // namespace

void UseSettingsFolder(const std::string& folder) { ChosenSettingsFolder() = folder; }

std::string SettingsFolder()
{
    if (!ChosenSettingsFolder().empty())
        return ChosenSettingsFolder();
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/keyshaper";
    const std::string home = UsersHome();
    return home.empty() ? std::string() : home + "/.config/keyshaper";
}

TIniFile::TIniFile(std::string FileName)
    : fileName_(std::move(FileName)),
      path_(fileName_.find('/') == std::string::npos ? SettingsFolder() + "/" + fileName_ : fileName_)
{
}

const std::vector<std::string>& TIniFile::Lines() const
{
    struct stat now {};
    const bool there = ::stat(path_.c_str(), &now) == 0;
    const long long modified = static_cast<long long>(now.st_mtim.tv_sec) * 1'000'000'000 + now.st_mtim.tv_nsec;
    if (there && reading_ && reading_->device == now.st_dev && reading_->inode == now.st_ino &&
        reading_->size == now.st_size && reading_->modifiedNs == modified)
        return reading_->lines;
    Reading fresh;
    fresh.lines = ReadLines(path_);
    std::optional<std::string> section;  // keys before the first section belong to none
    for (std::size_t i = 0; i < fresh.lines.size(); ++i) {
        std::string name, key, value;
        if (SectionName(fresh.lines[i], name))
            section = AsciiLowered(name);
        else if (section && KeyOf(fresh.lines[i], key, value))
            fresh.firstLineOf.try_emplace(*section + '\0' + AsciiLowered(key), i);  // the first one counts
    }
    if (there) {
        fresh.device = now.st_dev;
        fresh.inode = now.st_ino;
        fresh.size = now.st_size;
        fresh.modifiedNs = modified;
        reading_ = std::move(fresh);
        return reading_->lines;
    }
    // Not there (or not to be looked at): read each time, as there is nothing to know it by.
    reading_ = std::move(fresh);
    reading_->size = -1;
    return reading_->lines;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const
{
    const std::vector<std::string>& lines = Lines();
    const auto found = reading_->firstLineOf.find(AsciiLowered(Section) + '\0' + AsciiLowered(Ident));
    std::string key, value;
    if (found == reading_->firstLineOf.end() || !KeyOf(lines[found->second], key, value))
        return Default;
    if (value.size() > MaxValueLength)
        throw EIniFileException(
            FilledText(TranslatedText("Platform", "%1: the value of %2 in [%3] is %4 characters long; Keyshaper takes at most %5"),
                       {path_, Ident, Section, std::to_string(value.size()), std::to_string(MaxValueLength)}));
    return value;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const TIniEntry entry{Section, Ident, Value};
    WriteStrings({&entry, 1});
}

namespace {

// Sets one key in the file's lines: in place where it is, else at the end of its section, else
// in a new section at the end.
void SetKey(std::vector<std::string>& lines, const TIniEntry& key)
{
    const std::string entry = key.Ident + "=" + key.Value;
    bool inSection = false, sectionFound = false;
    std::size_t sectionEnd = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name, ident, value;
        if (SectionName(lines[i], name)) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = SameIgnoringAsciiCase(name, key.Section);
            sectionFound = sectionFound || inSection;
            if (inSection)
                sectionEnd = i + 1;
        } else if (inSection) {
            if (KeyOf(lines[i], ident, value) && SameIgnoringAsciiCase(ident, key.Ident)) {
                lines[i] = entry;
                return;
            }
            if (!Trimmed(lines[i]).empty())
                sectionEnd = i + 1;
        }
    }
    if (sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    } else {
        lines.push_back("[" + key.Section + "]");
        lines.push_back(entry);
    }
}

} // namespace

void TIniFile::WriteStrings(std::span<const TIniEntry> Entries)
{
    for (const TIniEntry& key : Entries)
        if (key.Value.find_first_of("\r\n") != std::string::npos || key.Ident.find_first_of("\r\n=") != std::string::npos ||
            key.Section.find_first_of("\r\n]") != std::string::npos)
            throw EIniFileException(FilledText(TranslatedText("Platform", "%1: a line break in %2 would break the file"),
                                               {CannotWriteText(path_), key.Ident}));

    // Written over what the file holds now, read afresh; what this object reads from now on is that.
    std::vector<std::string> lines = ReadLines(path_);
    for (const TIniEntry& key : Entries)
        SetKey(lines, key);
    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << '\n';
    if (const std::error_code error = ReplaceFileAtomically(path_, text.str(), MissingFolder::Create))
        throw EIniFileException(CannotWriteText(path_) + ": " + error.message());
}

} // namespace keyshaper_platform
