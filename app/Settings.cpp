/*
 * Keeps the chosen device names, the velocity mode and the curve file's name in one INI file
 * between runs. Read_ini clears out leftovers of interrupted saves, then fills the globals;
 * WriteSettings takes the device names as arguments but the mode and curve file from the globals,
 * so it leaves midiportin and midiportout as they were read.
 */
#include "app/Settings.h"

#include "platform/profile/IniFile.h"

#include <chrono>
#include <filesystem>
#include "velocity/VelocityMap.h"

std::string midiportin;
std::string midiportout;
std::string velfile;

namespace {

// A save killed half-way (SIGKILL, power) leaves its temporary file behind: "Kshape.ini.XXXXXX"
// from older versions, ".Kshape.ini.XXXXXX" now. One a minute old is no save under way.
void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const std::string name = SettingsFileName;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string file = entry.path().filename().string();
        if (!file.empty() && file.front() == '.')
            file.erase(0, 1);
        // The name, a dot and six more characters: for "Kshape.ini" that is 10 + 7 = 17, counted
        // after any leading dot is removed.
        const bool temporary = file.size() == name.size() + 7 && file.compare(0, name.size() + 1, name + ".") == 0;
        std::error_code ignored;
        if (temporary && entry.is_regular_file(ignored) && now - entry.last_write_time(ignored) > std::chrono::minutes(1))
            fs::remove(entry.path(), ignored);
    }
}

} // namespace

void Read_ini()
{
    RemoveStaleTemporaries(SettingsFolder());
    const TIniFile ini(SettingsFileName);
    midiportin = ini.ReadString("midiport", "midiIn", "non");
    midiportout = ini.ReadString("midiport", "midiOut", "non");
    velmode = ini.ReadString("mode", "velmode", "piano");
    velfile = ini.ReadString("mode", "velfile", "sx-p20.vel");
}

void WriteSettings(const std::string& inputDevice, const std::string& outputDevice)
{
    TIniFile ini(SettingsFileName);
    ini.WriteString("midiport", "midiIn", inputDevice);
    ini.WriteString("midiport", "midiOut", outputDevice);
    ini.WriteString("mode", "velmode", velmode);
    ini.WriteString("mode", "velfile", velfile);
}
