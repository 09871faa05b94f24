// fitZeroPoint: catalogue magnitude minus instrumental magnitude over a frame's stars, robustly.
#pragma once

#include <span>
#include <vector>

// One catalogue star measured in the frame.
struct ZeroPointStar
{
    double catalogueMagnitude = 0;
    double instrumentalMagnitude = 0;
    // The measurement's 1 σ error, magnitudes; the catalogue's own error
    // where known (Tycho-2's is about 0.1 mag for its faint stars).
    double instrumentalError = 0;
    double catalogueError = 0;
};

struct ZeroPoint
{
    // magnitude = instrumental + zeroPoint.
    double zeroPoint = 0;
    // Its own 1 σ error, and the scatter (σ) of the stars kept about it.
    double error = 0;
    double scatter = 0;
    // Stars kept and stars rejected (variables, blends, misidentified).
    int used = 0;
    int rejected = 0;
    // Per star given, in order: rejected or not.
    std::vector<bool> outliers;
    bool valid() const { return used >= 3; }
};

// The weighted mean of catalogue − instrumental after rejecting stars
// farther from the median than 3 × their own error and the stars' spread
// (from the median absolute deviation, at least 0.01 mag) together,
// repeated until none goes. Fewer than three stars kept: not valid.
ZeroPoint fitZeroPoint(std::span<const ZeroPointStar> stars);
