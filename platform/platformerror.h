#pragma once

#include <stdexcept>
#include <string>

// An error raised by the platform layer (a file that cannot be read or
// written, a decoder failure). Its message is shown to the user as it
// stands, so it is UTF-8 text and fixed per failure ("Cannot open file …").
class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const std::string &message)
        : std::runtime_error(message)
    {
    }
};
