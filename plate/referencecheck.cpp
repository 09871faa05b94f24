// checkReferenceStars: each typed star's distance from the calibration's sky at its pixel.
#include "plate/referencecheck.h"

#include "notation/reportlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Haversine: exact for the small angles that matter here.
long double separation(long double ra1, long double dec1, long double ra2, long double dec2)
{
    const long double s1 = std::sin((dec2 - dec1) / 2);
    const long double s2 = std::sin((ra2 - ra1) / 2);
    const long double h = s1 * s1 + std::cos(dec1) * std::cos(dec2) * s2 * s2;
    return 2 * std::asin(std::sqrt(std::min<long double>(1, h)));
}

} // namespace

std::vector<int> ReferenceCheckResult::flaggedNumbers() const
{
    std::vector<int> numbers;
    for (std::size_t i = 0; i < stars.size(); ++i)
        if (stars[i].flagged)
            numbers.push_back(int(i) + 1);
    return numbers;
}

ReferenceCheckResult checkReferenceStars(std::span<const ReferenceStar> stars, const Calibration &calibration,
                                         double calibrationRmsArcsec)
{
    constexpr long double arcsec = std::numbers::pi_v<long double> / 648000;
    ReferenceCheckResult result;
    result.limitArcsec
        = std::max(5.0, 3 * (std::isfinite(calibrationRmsArcsec) ? calibrationRmsArcsec : 0.0));
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const sph at = calibration.skyAt(stars[i].x, stars[i].y);
        ReferenceCheck check;
        check.offsetArcsec = double(separation(at.lon, at.lat, stars[i].sky.lon, stars[i].sky.lat) / arcsec);
        // A pixel the calibration has no sky for cannot agree with anything.
        check.flagged = !std::isfinite(check.offsetArcsec) || check.offsetArcsec > result.limitArcsec;
        result.stars.push_back(check);
        result.lines.push_back(
            referenceCheckLine(int(i) + 1, check.offsetArcsec, check.flagged, result.limitArcsec));
    }
    return result;
}
