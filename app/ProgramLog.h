#pragma once
// What the program says on stderr, a line each, after its name: in the user's language, with
// control characters from outside (file and device names) shown, not sent to the terminal.

#include "platform/sysutils/StrToInt.h"

#include <QString>

#include <cstdio>

inline void SayOnStderr(const QString& text)
{
    std::fprintf(stderr, "keyshaper: %s\n", PrintableText(text.toStdString()).c_str());
}
