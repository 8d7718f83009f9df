#pragma once
// Replacing a file so that a reader, a crash or a full disk never sees half of it.

#include <string>
#include <string_view>
#include <system_error>

inline namespace keyshaper_platform {

enum class MissingFolder { Fail, Create };

// Writes content to a hidden temporary file beside path, flushes it to disk and renames it over
// path. The replaced file's mode is kept (a new file gets 0666 less the umask); a file that is not
// writable is refused, as a folder (EISDIR), a FIFO or a device (EINVAL) is; a symbolic link is
// followed, so its target is replaced (or made, for a link whose target is missing), and a loop
// of links is refused (ELOOP).
// On any failure the temporary file is removed and the old file is left whole.
std::error_code ReplaceFileAtomically(const std::string& path, std::string_view content,
                                      MissingFolder missingFolder = MissingFolder::Fail);

// Whether `fileName` (a name alone) is a temporary that ReplaceFileAtomically made for the file
// named `targetName` beside it: a hidden name in the program's own pattern, which no other
// program or person gives a file by chance.
bool IsReplacementTemporary(std::string_view fileName, std::string_view targetName);

} // namespace keyshaper_platform
