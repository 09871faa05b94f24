// centroidNear: the centre of the star nearest a picture position, from a SamplePatch.
#pragma once

#include "centroid/samplepatch.h"

#include <optional>

// A star's measured centre and brightness. Positions are picture pixels:
// pixel centres at whole numbers, x to the right, y down.
struct StarCentre
{
    double x = 0;
    double y = 0;
    // The sky level under the star and its noise (one sample's standard
    // deviation), in the picture's values.
    double background = 0;
    double noise = 0;
    // The star's light above the sky, summed in a circle of radius
    // 2 * FWHM around the centre.
    double flux = 0;
    // The star's highest sample, as in the picture (sky not taken off).
    double peak = 0;
    // Signal to noise: (peak - background) / noise.
    double snr = 0;
    // The core is clipped: its highest samples reach the picture's
    // saturation level or are flat at one value.
    bool saturated = false;
};

// The centre of the star nearest (x, y) of those with a pixel within
// searchRadius pixels of it, or nullopt when the patch holds none. The
// patch should reach at least searchRadius + 16 pixels beyond (x, y) each
// way (centroidPatchMargin), so that the sky around the star is in it;
// pixels outside the picture (NaN) are left out. The sky is estimated and
// taken off, stars are found with Source Extractor's rules (SEP), with room
// for clipped stars on noisy 8-bit pictures, and the centre is the
// Gaussian-windowed centroid.
std::optional<StarCentre> centroidNear(const SamplePatch &patch, double x, double y, double searchRadius);

// How far a patch for centroidNear should reach beyond the search circle.
constexpr int centroidPatchMargin = 16;
