#include "app/Settings.h"

#include "platform/profile/IniFile.h"
#include "velocity/VelocityMap.h"

std::string midiportin;
std::string midiportout;
std::string velfile;

void Read_ini()
{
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
