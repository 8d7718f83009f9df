#include "platform/sysutils/ProgramLog.h"

#include "platform/sysutils/StrToInt.h"

#include <string>

#include <unistd.h>

inline namespace keyshaper_platform {

void SayOnStderr(std::string_view text) noexcept
{
    try {
        const std::string line = "keyshaper: " + PrintableText(text) + "\n";
        for (std::size_t written = 0; written < line.size();) {
            const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
            if (n <= 0)
                return;  // nowhere to say it: stderr closed or full, nothing else to tell
            written += static_cast<std::size_t>(n);
        }
    } catch (...) {
        // Out of memory for the line: it goes unsaid rather than ending the program.
    }
}

} // namespace keyshaper_platform
