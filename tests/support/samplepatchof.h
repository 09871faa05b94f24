#pragma once

// A SamplePatch cut from a whole rendered picture, as the program cuts one
// from a picture's samples: NaN outside the picture.

#include "centroid/samplepatch.h"

#include <cmath>
#include <vector>

// The w x h piece at (x0, y0) of a width x height picture's samples (rows
// from the top), whose samples hold at most `saturationLevel`.
template<typename Sample>
SamplePatch patchOf(const std::vector<Sample> &picture, int width, int height, int x0, int y0, int w, int h,
                    double saturationLevel)
{
    SamplePatch patch;
    patch.width = w;
    patch.height = h;
    patch.x0 = x0;
    patch.y0 = y0;
    patch.saturationLevel = saturationLevel;
    patch.values.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = x0 + x, py = y0 + y;
            patch.values[std::size_t(y) * std::size_t(w) + std::size_t(x)]
                = (px < 0 || py < 0 || px >= width || py >= height)
                ? NAN
                : float(picture[std::size_t(py) * std::size_t(width) + std::size_t(px)]);
        }
    return patch;
}
