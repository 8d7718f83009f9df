#pragma once
// Key correction files: one key per line, "key steps" (see FormatKeyCorrection), read with the
// care of a curve file.

#include "velocity/KeyCorrection.h"

#include <string>

// The file's correction, all or nothing: only a regular file of at most MaxKeyFileBytes is read.
// Throws EInOutError when it cannot be opened or read, EConvertError naming the file and its first
// bad line.
TKeyCorrection LoadKeyCorrectionFile(const std::string& filename);
inline constexpr std::size_t MaxKeyFileBytes = 64 * 1024;

// Writes the correction, replacing the file atomically; throws EInOutError, leaving a file that
// was there whole.
void SaveKeyCorrectionFile(const std::string& filename, const TKeyCorrection& keys);
