#pragma once

// checkReferenceStars: typed reference stars against a calibration they did not make.

#include "plate/calibration.h"
#include "plate/referencestar.h"

#include <span>
#include <string>
#include <vector>

// One typed star against the calibration.
struct ReferenceCheck
{
    // Between the star's typed sky position and the calibration's sky at
    // its pixel, seconds of arc.
    double offsetArcsec = 0;
    // Beyond the limit: probably mistyped or misidentified.
    bool flagged = false;
};

struct ReferenceCheckResult
{
    // One per star, in the order given.
    std::vector<ReferenceCheck> stars;
    // The offset beyond which a star is flagged: 5" or 3 × the
    // calibration's rms, whichever is larger.
    double limitArcsec = 5;
    // The report's line per star (referenceCheckLine), numbered from 1.
    std::vector<std::string> lines;
    // Numbers (from 1) of the flagged stars.
    std::vector<int> flaggedNumbers() const;
};

// Checks `stars` against `calibration`; `calibrationRmsArcsec` is its own
// rms against the stars it was made from (0 when not known).
ReferenceCheckResult checkReferenceStars(std::span<const ReferenceStar> stars, const Calibration &calibration,
                                         double calibrationRmsArcsec);
