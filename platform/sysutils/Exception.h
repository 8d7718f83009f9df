#pragma once
// The exception classes of the run-time library that the program's code relies on.

#include "platform/sysutils/Messages.h"

#include <exception>
#include <string>

inline namespace keyshaper_platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written; ErrorCode is the errno behind it.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

// A sender of the wrong class reached a handler.
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception(TranslatedText("Platform", "Invalid class typecast")) {}
};

// Builds the message of an input/output error: what was done (a text with %1 for the file, as
// the catalogue has it), to which file, and why.
EInOutError MakeInOutError(const char* action, const std::string& fileName, int errorCode);

} // namespace keyshaper_platform
