// SampleStatistics and StretchPreset: black and white points for the stretch control, from the sampled values.
#pragma once

// The stretch control's presets and histogram are read from the values the
// automatic stretch is decided from (PictureSamples::stretchSample(), about
// a hundred thousand of them), never from the whole picture: a 24-megapixel
// picture costs a sort of that sample, not a pass over its pixels.

#include <vector>

namespace imagedecode {

enum class StretchPreset {
    // The reader's own stretch (an 8-bit picture as it is).
    Automatic,
    // Black at the smallest value, white at the largest.
    MinMax,
    // The middle 99 %, 99.5 % or 99.9 % of the values between black and
    // white: as much is cut off at each end.
    Percent99,
    Percent995,
    Percent999,
};

struct StretchPoints
{
    double black = 0;
    double white = 0;
};

class SampleStatistics
{
public:
    SampleStatistics() = default;
    // Non-finite values are left out.
    explicit SampleStatistics(std::vector<float> sample);

    bool isEmpty() const { return m_sorted.empty(); }
    double minimum() const;
    double maximum() const;
    // The value a fraction (0 to 1) of the way up the sorted values, taken
    // at the nearest rank: fraction * (count - 1) rounded.
    double quantile(double fraction) const;
    // The black and white points of a preset other than Automatic.
    StretchPoints pointsFor(StretchPreset preset) const;
    // Counts of the values in `bins` equal steps from low to high (values
    // outside are left out; high falls into the last bin).
    std::vector<int> histogram(int bins, double low, double high) const;

private:
    std::vector<float> m_sorted;
};

} // namespace imagedecode
