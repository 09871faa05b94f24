// SamplePatch, a rectangle of a picture's sample values as plain floats.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

// A width x height piece of a picture whose top-left sample is picture
// pixel (x0, y0); values run along rows from the top, as the picture is
// shown. NaN marks a pixel outside the picture or without a value.
struct SamplePatch
{
    int width = 0;
    int height = 0;
    int x0 = 0;
    int y0 = 0;
    std::vector<float> values;
    // The largest value the picture's samples can hold (65535 for 16-bit,
    // 255 for 8-bit); infinity when there is none (floating-point data).
    double saturationLevel = std::numeric_limits<double>::infinity();

    // The value at patch column x, row y (not picture pixels).
    float at(int x, int y) const { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
