#pragma once

// ReferenceStar: a clicked star of known sky position, and the entry dialog's units.

#include "geometry/sph.h"

#include <cstdint>

// A star the user clicked and identified.
struct ReferenceStar
{
    // Picture position in pixels: x from the left edge, y from the top, pixel
    // centres at whole numbers (a click is the whole-number case).
    double x = 0;
    double y = 0;
    // lon = right ascension, lat = declination (radians), r = 1.
    sph sky{0, 0, 0};
};

// The sky position of the entry dialog's two values: right ascension in
// tenths of a second of time, declination in seconds of arc (signed). Any
// int32 values; they are used as they come.
sph skyFromEntry(int32_t raTenths, int32_t decSeconds);

// The same from the finer entry: right ascension in milliseconds of time,
// declination in hundredths of a second of arc (signed), with the true pi.
sph skyFromPreciseEntry(int64_t raMilliseconds, int64_t decCentiarcseconds);
