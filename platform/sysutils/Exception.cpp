#include "platform/sysutils/Exception.h"

#include <cstring>

EInOutError MakeInOutError(const char* action, const std::string& fileName, int errorCode)
{
    return EInOutError(std::string(action) + " '" + fileName + "': " + std::strerror(errorCode), errorCode);
}
