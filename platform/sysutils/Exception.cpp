/*
 * Joins a translated action, with the quoted file name filled in, to strerror's reason; the
 * exception is returned, so the caller throws it.
 */
#include "platform/sysutils/Exception.h"

#include "platform/sysutils/Messages.h"

#include <cstring>

inline namespace keyshaper_platform {

EInOutError MakeInOutError(const char* action, const std::string& fileName, int errorCode)
{
    return EInOutError(FilledText(TranslatedText("Platform", action), {"'" + fileName + "'"}) + ": " +
                           std::strerror(errorCode),
                       errorCode);
}

} // namespace keyshaper_platform
