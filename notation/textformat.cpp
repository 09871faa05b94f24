// textFormat: vsnprintf into a small buffer, or a second pass into the string.
#include "notation/textformat.h"

#include <cstdarg>
#include <cstdio>

std::string textFormat(const char *format, ...)
{
    char small[128];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf leaves args indeterminate, so the second pass needs its own copy, taken
    // before that call.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        va_end(again);
        return text;
    }
    // n leaves out the terminating null, so 127 bytes still fit here and 128 take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}
