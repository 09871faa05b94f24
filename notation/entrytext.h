#pragma once

// The reference entry fields' texts read back as tenths of a second and seconds of arc.

#include <cstdint>
#include <string>

// Reading back the texts of the reference entry fields, the inverse of the
// angle texts beside them. The fields' masks guarantee the shapes; no range
// is checked (99h99m99s and +99d99m99s pass as they are).

// "HHhMMmSSs" (two digits each) as tenths of a second of time:
// "12h34m56s" gives 452960.
int32_t raTenthsFromText(const std::string &text);

struct DecEntry
{
    // Seconds of arc, negative only for a "-" sign.
    int32_t decSeconds = 0;
    // The text as the field should show it: unchanged when it starts with
    // "+" or "-"; with "+" put in place of any other sign character (a
    // digit, a space, an empty position).
    std::string shownText;
};

// "SDDdMMmSSs": a sign character, then two digits each. "-12d34m56s" gives
// -45296; "-00d30m00s" gives -1800; "012d34m56s" gives 45296 shown as
// "+12d34m56s".
DecEntry decEntryFromText(const std::string &text);
