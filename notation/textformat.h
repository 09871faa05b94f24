#pragma once

// textFormat: the printf of the angle texts and the report lines.

#include <string>

// printf-style formatting into a fresh string.
std::string textFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
