#pragma once
// A small text file read whole with the care of a curve file: only a regular file, never one that
// could make the reader wait, and no more than a bound.

#include "platform/sysutils/Exception.h"

#include <cstddef>
#include <string>

// What to say, in the translation context given, of the file that cannot be read: each text takes
// the file's name as %1 (and the kind of thing it is, or the bound, as %2).
struct TSmallFileTexts {
    const char* Context;
    const char* NotAFile;   // "Cannot open … %1: it is %2, not a file"
    const char* NoOpen;     // "Cannot open … %1"
    const char* NoRead;     // "Cannot read … %1"
    const char* TooLarge;   // "'%1' is … larger than %2 bytes"
};

// What cannot be done to a file, told in the translation context given: the action (taking the
// file's name as %1), then the system's reason.
EInOutError CannotAccessFile(const char* context, const char* action, const std::string& filename, int error);

// The file's text; throws EInOutError, or EConvertError for one larger than `maxBytes`.
std::string ReadSmallTextFile(const std::string& filename, std::size_t maxBytes, const TSmallFileTexts& texts);
