// ImageError, the one exception every picture reader throws.
#pragma once

#include <stdexcept>
#include <string>

// A picture that cannot be opened or decoded. The message is shown to the
// user as it stands ("Cannot open file …", "JPEG error #53"), UTF-8.
class ImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
