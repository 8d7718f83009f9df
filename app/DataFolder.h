#pragma once
// Where the program's own files live: the default curve, the sample curves and the help.

#include <string>

// <prefix>/share/keyshaper beside the program's <prefix>/bin, in a build tree as installed.
std::string DataFolder();

// The curve file to open for a name: a relative name missing from the current directory is
// looked for in the data folder next, so a first start works from any directory.
std::string CurveFileToOpen(const std::string& name);

// The help page, kshape02.html in the data folder.
std::string HelpFile();
