#pragma once
// Velocity curve files (.vel): 128 lines of decimal integers, CR LF line ends.

#include "velocity/VelocityMap.h"

#include <string>

// Replaces Vel with the file's 128 entries, all or nothing. Throws EInOutError when the file
// cannot be opened or read, EConvertError naming the file and the first
// line that is not an integer (or how many lines a file too short has).
void LoadVelfile(const std::string& filename);

// The file's 128 entries, for whoever keeps a table of its own; throws as LoadVelfile does.
TVelocityTable LoadVelocityTable(const std::string& filename);

// Writes Vel to the file, replacing it atomically. Throws EInOutError; a failed save leaves the
// previous file whole.
void SaveVelfile(const std::string& filename);
// The same for any curve (the release and pressure curves have files of their own).
void SaveVelocityTable(const std::string& filename, const TVelocityTable& table);

// The file's content for a table, as SaveVelfile writes it.
std::string FormatVelocityTable(const TVelocityTable& table);
