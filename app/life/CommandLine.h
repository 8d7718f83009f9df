#pragma once
// tapbox's command line: --help, --version and --import FILE answer at once, without a display,
// MIDI or settings; anything else on the line is an error.

#include <cstdio>
#include <optional>
#include <span>

// The exit status when the command line has answered (0 for help, version or an import done, 1
// for an import refused, 2 for a usage error, said on `errors`); nothing when the program is to
// start.
std::optional<int> AnswerCommandLine(std::span<char* const> arguments, std::FILE* out, std::FILE* errors);
