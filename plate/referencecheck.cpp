// checkReferenceStars: each typed star's distance from the calibration's sky at its pixel.
#include "plate/referencecheck.h"

#include "geometry/separation.h"
#include "notation/reportlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
        check.offsetArcsec
            = double(angularSeparation(at.lon, at.lat, stars[i].sky.lon, stars[i].sky.lat) / arcsec);
        // A pixel the calibration has no sky for cannot agree with anything.
        check.flagged = !std::isfinite(check.offsetArcsec) || check.offsetArcsec > result.limitArcsec;
        result.stars.push_back(check);
        result.lines.push_back(
            referenceCheckLine(int(i) + 1, check.offsetArcsec, check.flagged, result.limitArcsec));
    }
    return result;
}
