/*
 * Carries a key correction between disk and memory as text. Loading gathers the whole file into
 * one string under a size cap and only then parses it, while saving formats the correction first
 * and hands the finished text to an atomic replace. Failures leave both as exceptions whose text
 * names the file, and no state is kept between calls.
 */
#include "velocity/KeyCorrectionFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

TKeyCorrection LoadKeyCorrectionFile(const std::string& filename)
{
    const RegularFileReader file(filename);
    // Tested before the descriptor, so that the message can say what kind of thing was found.
    if (file.NotRegular())
        throw EInOutError(FilledText(TranslatedText("KeyCorrection", "Cannot open key file %1: it is %2, not a file"),
                                     {"'" + filename + "'", TranslatedText("Platform", file.NotRegular())}),
                          file.Error());
    if (file.Fd() < 0)
        throw MakeInOutError(QT_TRANSLATE_NOOP("KeyCorrection", "Cannot open key file %1"), filename, file.Error());
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.Fd(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {  // opened without blocking; a regular file never says so for long
                // Waits up to 100 ms rather than spinning. The result is not needed, since the
                // next read reports whatever happened.
                pollfd wait{file.Fd(), POLLIN, 0};
                ::poll(&wait, 1, 100);
                continue;
            }
            throw MakeInOutError(QT_TRANSLATE_NOOP("KeyCorrection", "Cannot read key file %1"), filename, errno);
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk, so less than one buffer beyond the limit is ever held; 65536
        // bytes pass, 65537 do not.
        if (text.size() > MaxKeyFileBytes)
            throw EConvertError(FilledText(TranslatedText("KeyCorrection", "'%1' is no key file: it is larger than %2 bytes"),
                                           {filename, std::to_string(MaxKeyFileBytes)}));
    }
    const TKeyCorrectionText read = ParseKeyCorrection(text);
    if (!read.Keys)
        throw EConvertError(FilledText(TranslatedText("KeyCorrection", "'%1' is no key file: %2"), {filename, read.Why}));
    return *read.Keys;
}

void SaveKeyCorrectionFile(const std::string& filename, const TKeyCorrection& keys)
{
    // A folder is let through, so an error for it comes from the replacement below.
    if (const char* kind = NotRegularFileKind(filename); kind && std::string_view(kind) != "a folder")
        throw EInOutError(FilledText(TranslatedText("KeyCorrection", "Cannot write key file %1: it is %2, not a file"),
                                     {"'" + filename + "'", TranslatedText("Platform", kind)}),
                          EINVAL);
    if (const std::error_code error = ReplaceFileAtomically(filename, FormatKeyCorrection(keys)))
        throw MakeInOutError(QT_TRANSLATE_NOOP("KeyCorrection", "Cannot write key file %1"), filename, error.value());
}
