#pragma once

// The reference entry fields' texts read back as values, checked for range, and written from values.

#include <cstdint>
#include <string>

// Reading back the texts of the reference entry fields, the inverse of the
// angle texts beside them. The fields' masks guarantee the shapes; the
// readers check no range (99h99m99s and +99d99m99s pass as they are), the
// range checks below are separate.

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

// The fine fields carry decimals on the seconds: "HHhMMmSS.ddds" (to a
// millisecond of time) and "SDDdMMmSS.dds" (to a hundredth of a second of
// arc). The readers below take both forms, with or without decimals.

// Milliseconds of time: "12h34m56.789s" gives 45296789, "12h34m56s"
// 45296000.
int64_t raMillisecondsFromText(const std::string &text);
// Hundredths of a second of arc, negative only for a "-" sign:
// "-12d34m56.78s" gives -4529678.
int64_t decCentiarcsecondsFromText(const std::string &text);

// Whether a right ascension text is one: hours below 24, minutes and
// seconds below 60.
bool raTextInRange(const std::string &text);
// Whether a declination text is one: minutes and seconds below 60 and at
// most 90 degrees either way.
bool decTextInRange(const std::string &text);

// The field texts of values, with decimals when `precise`. Without them
// the seconds are whole: what is below a second is dropped, so round
// first.
// 45296789 gives "12h34m56.789s" or "12h34m56s".
std::string raFieldText(int64_t raMilliseconds, bool precise);
// -4529678 gives "-12d34m56.78s" or "-12d34m56s"; zero and north show "+".
std::string decFieldText(int64_t decCentiarcseconds, bool precise);
