#pragma once

// ReportError: a report that cannot be written, with the text the user sees.

#include <stdexcept>
#include <string>

// A report that cannot be written. The message is shown to the user as it
// stands ("Cannot create file …", "Stream write error"), UTF-8.
class ReportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
