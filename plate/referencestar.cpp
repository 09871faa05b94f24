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
