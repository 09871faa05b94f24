// The entry dialog's units turned into radians.
#include "plate/referencestar.h"

namespace {

using ext = long double;

// One second of arc in radians: the double nearest pi / 648000.
constexpr double kArcsec = 4.84813681109536e-06;

} // namespace

sph skyFromEntry(int32_t raTenths, int32_t decSeconds)
{
    // A tenth of a second of time is 1.5 seconds of arc; the product is
    // rounded to a double only after the factor 1.5.
    const double ra = (ext(raTenths) * kArcsec) * 1.5L;
    const double dec = ext(decSeconds) * kArcsec;
    return sph(ra, dec, 1.0);
}

sph skyFromPreciseEntry(int64_t raMilliseconds, int64_t decCentiarcseconds)
{
    constexpr ext kPi = 3.14159265358979323846264338327950288L;
    // 86 400 000 ms of time and 129 600 000 hundredths of arcsec make a turn.
    const double ra = ext(raMilliseconds) * (kPi / 43200000.0L);
    const double dec = ext(decCentiarcseconds) * (kPi / 64800000.0L);
    return sph(ra, dec, 1.0);
}
