#pragma once
// Where the program's own files live: the default curve, the sample curves and the help.

#include <string>
#include <vector>

// <prefix>/share/keyshaper beside the program's <prefix>/bin, in a build tree as installed.
std::string DataFolder();

// The curve file to open for a name: under a session a relative name is the session folder's
// first; then a relative name missing from the current directory is looked for in the data
// folder, so a first start works from any directory.
std::string CurveFileToOpen(const std::string& name);

// The folder a session server gave the program for everything of the session (empty: none).
// Names inside it are kept relative to it, so that a session moves as one folder.
void UseSessionFolder(const std::string& folder);
const std::string& SessionFolder();
// The name to keep in the settings for a file: relative to the session folder when inside it.
std::string NameToKeep(const std::string& file);

// The help page, kshape02.html in the data folder.
std::string HelpFile();

// The user's own curves: $XDG_DATA_HOME/keyshaper/curves (~/.local/share/keyshaper/curves).
std::string UserCurveFolder();

// The curve files (*.vel) of a folder, sorted by name; none when it does not exist.
std::vector<std::string> CurveFilesIn(const std::string& folder);
