#pragma once
// The settings carried from one run to the next, in Kshape.ini.

#include <string>

extern std::string midiportin;   // the input device saved at the last shutdown
extern std::string midiportout;  // the output device saved at the last shutdown
extern std::string velfile;      // the curve file loaded at start-up
extern std::string releasefile;  // the release curve's file; empty: the identity
extern std::string pressurefile; // the pressure curve's file; empty: the identity

inline constexpr const char* SettingsFileName = "Kshape.ini";

// Reads the four keys, each with its default for a missing key. A file that cannot be read
// throws, with the defaults in place; the settings are then not written back at the end.
void Read_ini();

// Writes the four keys in one atomic replace: the two device names given, then velmode and
// velfile. Throws EIniFileException, and then the file is as it was.
void WriteSettings(const std::string& inputDevice, const std::string& outputDevice);
