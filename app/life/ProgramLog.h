#pragma once
// What the program says on stderr, a line each, after its name: in the user's language, with
// control characters from outside (file and device names) shown, not sent to the terminal.

#include "platform/sysutils/ProgramLog.h"

#include <QString>

inline void SayOnStderr(const QString& text) { SayOnStderr(std::string_view(text.toStdString())); }
