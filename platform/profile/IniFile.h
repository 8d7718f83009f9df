#pragma once
// Settings files with the old profile functions' rules: sections and keys matched ignoring ASCII
// case, values unquoted, the default only for a missing key. Values are kept whole up to a sane
// length and refused past it, never cut. Every write replaces the whole file atomically, and
// several keys can go in one such write.

#include "platform/sysutils/Exception.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

inline namespace keyshaper_platform {

// A write that failed: "Cannot write to <file>", in the user's language.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// One key of a write of several.
struct TIniEntry {
    std::string Section;
    std::string Ident;
    std::string Value;
};

class TIniFile {
public:
    // A bare name lives in the settings folder ($XDG_CONFIG_HOME/keyshaper, else
    // ~/.config/keyshaper), which the first write creates; a name with a '/' is used as it is.
    explicit TIniFile(std::string FileName);

    // Throws EIniFileException when the file is a FIFO, a device or a folder, is too large to be
    // settings, or cannot be read to its end (a failing disk, a dropped mount); a file that is not
    // there gives the default. The file is read again only when it changed since this object last
    // read it (a file of thousands of keys is not read again for each).
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    // Throws EIniFileException; a value holding CR or LF is refused, since it would break the file.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // All of them in one atomic replace, in order: a crash leaves the old file or the new one.
    // Throws as WriteString does, and then writes none of them.
    void WriteStrings(std::span<const TIniEntry> Entries);

    const std::string& FileName() const { return fileName_; }
    const std::string& Path() const { return path_; }

private:
    const std::vector<std::string>& Lines() const;

    std::string fileName_;
    std::string path_;
    // The lines as this object last read them, and the file they came from then.
    struct Reading {
        std::vector<std::string> lines;
        // Each section's key (both as AsciiLowered, joined by a NUL) to the line of its first
        // value: a lookup is one search, however many lines the file has.
        std::unordered_map<std::string, std::size_t> firstLineOf;
        unsigned long long device = 0, inode = 0;
        long long size = 0, modifiedNs = 0;
    };
    mutable std::optional<Reading> reading_;
};

// The user's home: HOME when it is an absolute path, else the password database's entry for this
// user; empty when neither gives one. Never a relative folder, which would put the settings
// wherever the program was started.
std::string UsersHome();

// The folder the settings live in: XDG_CONFIG_HOME's, else the home's; empty without either.
std::string SettingsFolder();
// The settings folder from now on, in place of the user's (a session's folder); empty: the user's.
void UseSettingsFolder(const std::string& folder);

} // namespace keyshaper_platform
