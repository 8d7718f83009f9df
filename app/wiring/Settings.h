#pragma once
// The settings carried from one run to the next, in Kshape.ini.

#include <string>

extern std::string midiportin;   // the input device saved at the last shutdown
extern std::string midiportout;  // the output device saved at the last shutdown
// The devices those ports were (their hardware as the MIDI system names it; empty: unknown), so
// that a device whose port comes up under another name is found again.
extern std::string midiportindevice;
extern std::string midiportoutdevice;
extern std::string velfile;      // the curve file loaded at start-up
extern std::string releasefile;  // the release curve's file; empty: the identity
extern std::string pressurefile; // the pressure curve's file; empty: the identity

inline constexpr const char* SettingsFileName = "Kshape.ini";

// Reads the four keys, each with its default for a missing key. A file that cannot be read
// throws, with the defaults in place; the settings are then not written back at the end.
void Read_ini();

// Writes the four keys in one atomic replace: the two device names given, then velmode and
// velfile. Throws EIniFileException, and then the file is as it was.
// The devices' hardware, when known, goes beside them.
void WriteSettings(const std::string& inputDevice, const std::string& outputDevice, const std::string& inputHardware = {},
                   const std::string& outputHardware = {});
