#pragma once
// The one writer of the program's lines on stderr: "keyshaper: " and the text, already in the
// user's language, with control characters from outside (file and device names, a server's
// words) shown as escapes instead of reaching the terminal. One write per line, so that lines
// from two threads never interleave. (The signal deadline's lines are fixed texts written
// async-signal-safely on their own: nothing here may run in a signal handler.)

#include <string_view>

inline namespace keyshaper_platform {

void SayOnStderr(std::string_view text) noexcept;

} // namespace keyshaper_platform
