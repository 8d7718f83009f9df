#pragma once
// Settings files with the old profile functions' rules: sections and keys matched ignoring ASCII
// case, values unquoted and cut to 255 characters, the default only for a missing key. Every
// write replaces the whole file atomically.

#include "platform/sysutils/Exception.h"

#include <string>

inline namespace keyshaper_platform {

// A write that failed: "Cannot write to <file>", in the user's language.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    // A bare name lives in the settings folder ($XDG_CONFIG_HOME/keyshaper, else
    // ~/.config/keyshaper), which the first write creates; a name with a '/' is used as it is.
    explicit TIniFile(std::string FileName);

    // Throws EIniFileException when the file is a FIFO, a device or a folder, or is too large to
    // be settings; a file that is not there gives the default.
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    // Throws EIniFileException; a value holding CR or LF is refused, since it would break the file.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

    const std::string& FileName() const { return fileName_; }
    const std::string& Path() const { return path_; }

private:
    std::string fileName_;
    std::string path_;
};

// The folder the settings live in.
std::string SettingsFolder();

} // namespace keyshaper_platform
