#include "app/wiring/Settings.h"

#include "app/life/DataFolder.h"

#include "platform/files/FileCall.h"
#include "platform/files/ReplaceFile.h"
#include "platform/profile/IniFile.h"

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include "velocity/VelocityMap.h"

std::string midiportin;
std::string midiportout;
std::string midiportindevice;
std::string midiportoutdevice;
std::string velfile;
std::string releasefile;
std::string pressurefile;

namespace {

// A save killed half-way (SIGKILL, power) leaves its temporary file behind, in the program's own
// pattern; one of this user's that is a minute old is no save under way. Nothing else is touched:
// a file of the user's beside the settings (a backup, say) is the user's.
void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const TFileCall call(folder.string(), FileCallKind::Listing);
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        struct stat info {};
        std::error_code ignored;
        if (IsReplacementTemporary(entry.path().filename().string(), SettingsFileName) &&
            ::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
            now - entry.last_write_time(ignored) > std::chrono::minutes(1))
            fs::remove(entry.path(), ignored);
    }
}

} // namespace

namespace {

// Why the settings could not be read at start, if they could not: they are then not written
// back, since writing the defaults over them would lose what the user saved.
std::string unreadable;

} // namespace

void Read_ini()
{
    RemoveStaleTemporaries(SettingsFolder());
    // The defaults hold for whatever cannot be read.
    midiportin = midiportout = "non";
    midiportindevice.clear();
    midiportoutdevice.clear();
    velmode = "piano";
    velfile = "sx-p20.vel";
    releasefile.clear();
    pressurefile.clear();
    unreadable.clear();
    try {
        const TIniFile ini(SettingsFileName);
        midiportin = ini.ReadString("midiport", "midiIn", "non");
        midiportout = ini.ReadString("midiport", "midiOut", "non");
        midiportindevice = ini.ReadString("midiport", "midiInDevice", "");
        midiportoutdevice = ini.ReadString("midiport", "midiOutDevice", "");
        velmode = ini.ReadString("mode", "velmode", "piano");
        velfile = ini.ReadString("mode", "velfile", "sx-p20.vel");
        releasefile = ini.ReadString("mode", "releasefile", "");
        pressurefile = ini.ReadString("mode", "pressurefile", "");
    } catch (const EIniFileException& e) {
        midiportin = midiportout = "non";
        velmode = "piano";
        velfile = "sx-p20.vel";
        releasefile.clear();
        pressurefile.clear();
        unreadable = e.Message;
        throw;
    }
}

void WriteSettings(const std::string& inputDevice, const std::string& outputDevice, const std::string& inputHardware,
                   const std::string& outputHardware)
{
    if (!unreadable.empty())
        throw EIniFileException(QCoreApplication::translate("Settings", "The settings were not saved, and their file "
                                                                        "is left as it was: %1")
                                    .arg(QString::fromStdString(unreadable))
                                    .toStdString());
    // One commit: a crash or a full disk leaves the settings of the last run or these, whole.
    TIniFile ini(SettingsFileName);
    std::vector<TIniEntry> settings{{"midiport", "midiIn", inputDevice},
                                    {"midiport", "midiOut", outputDevice},
                                    {"mode", "velmode", velmode},
                                    {"mode", "velfile", NameToKeep(velfile)}};
    // The devices' hardware only where known: settings of a system that names none stay as they were.
    for (const auto& [key, hardware] : {std::pair{"midiInDevice", &inputHardware}, {"midiOutDevice", &outputHardware}})
        if (!hardware->empty() || !ini.ReadString("midiport", key, "").empty())
            settings.push_back({"midiport", key, *hardware});
    // The release and pressure curves only once chosen: settings without them stay as they were.
    for (const auto& [key, file] : {std::pair{"releasefile", &releasefile}, {"pressurefile", &pressurefile}})
        if (!file->empty() || !ini.ReadString("mode", key, "").empty())
            settings.push_back({"mode", key, NameToKeep(*file)});
    ini.WriteStrings(settings);
}
