// extractStars: the brightest stars of a whole picture, for the plate solver.
#pragma once

#include <vector>

namespace imagedecode {
class PictureSamples;
}

// One star found on the picture: its centre in the program's pixels (x
// right, y down, pixel centres at whole numbers) and its flux above the sky.
struct DetectedStar
{
    double x = 0;
    double y = 0;
    double flux = 0;
};

// The stars of the picture's own values (never the display stretch),
// brightest flux first, at most maxStars (enough to pair most catalogue
// stars of a wide field once it is solved). The sky is a SEP background map
// of 64-pixel tiles; stars stand 3 noise units above it over 5 pixels.
// Centres are SExtractor's windowed ones (XWIN), as in precise measuring.
// Pictures over 25 megapixels are measured binned (positions stay full size).
std::vector<DetectedStar> extractStars(const imagedecode::PictureSamples &samples, int maxStars = 3000);
