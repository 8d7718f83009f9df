/*
 * Reads a file whole in chunks of up to 4096 bytes, and turns each failure into an exception
 * worded with the caller's translated texts.
 */
#include "velocity/SmallTextFile.h"

#include "platform/files/RegularFile.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

EInOutError CannotAccessFile(const char* context, const char* action, const std::string& filename, int error)
{
    // The reason comes from the number passed in, not from errno, which the translation and string
    // work here could change.
    return EInOutError(FilledText(TranslatedText(context, action), {"'" + filename + "'"}) + ": " + std::strerror(error), error);
}

std::string ReadSmallTextFile(const std::string& filename, std::size_t maxBytes, const TSmallFileTexts& texts)
{
    const RegularFileReader file(filename);
    if (file.NotRegular())
        throw EInOutError(FilledText(TranslatedText(texts.Context, texts.NotAFile),
                                     {"'" + filename + "'", TranslatedText("Platform", file.NotRegular())}),
                          file.Error());
    if (file.Fd() < 0)
        throw CannotAccessFile(texts.Context, texts.NoOpen, filename, file.Error());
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
                // Waits up to 100 ms instead of spinning; the result of poll is not looked at,
                // since the read is tried again either way.
                pollfd wait{file.Fd(), POLLIN, 0};
                ::poll(&wait, 1, 100);
                continue;
            }
            throw CannotAccessFile(texts.Context, texts.NoRead, filename, errno);
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk: a file of exactly maxBytes passes, and the text never grows
        // more than one chunk past the bound.
        if (text.size() > maxBytes)
            throw EConvertError(FilledText(TranslatedText(texts.Context, texts.TooLarge), {filename, std::to_string(maxBytes)}));
    }
    return text;
}
