// DisplayStretch, how a deep picture's values become grey levels.
#pragma once

// The automatic display stretch for pictures deeper than 8 bits: the sky
// background becomes dark grey, faint detail lifts out of it and stars
// saturate to white. It only decides how samples are shown; the pixel
// positions and everything measured stay those of the file.
//
// From a sample of the picture's values: the median m, the noise
// sigma = 1.4826 * MAD (the mean absolute deviation when more than half the
// sample shares one value), the largest value w. Values at or below the
// black point b = m - 2.8 sigma are black, values at or above w white, and
// in between x = (v - b) / (w - b) goes through the midtones transfer
// function whose balance puts the median at kBackgroundLevel.

#include <cstdint>
#include <vector>

namespace imagedecode {

class DisplayStretch
{
public:
    // Where the median of the picture lands, as a fraction of white.
    static constexpr double kBackgroundLevel = 0.15;

    // Non-finite values in the sample are left out; the sample is reordered.
    // A sample with nothing finite in it makes every value black.
    static DisplayStretch fromSample(std::vector<float> &sample);
    // A straight line from black at `black` to white at `white` (the
    // transfer function at its balance of 0.5 is the identity); white at
    // or below black makes anything above black white.
    static DisplayStretch linear(double black, double white);

    // The grey level of a value, 0 to 255; NaN and -inf are black.
    std::uint8_t level(double value) const
    {
        if (!(value > m_black))
            return 0;
        if (m_flat)
            return 255;
        const double x = (value - m_black) * m_scale;
        if (x >= 1)
            return 255;
        // The midtones transfer function; x > 0 and m_midtones in (0, 1)
        // keep the denominator away from zero.
        const double y = (m_midtones - 1) * x / ((2 * m_midtones - 1) * x - m_midtones);
        return static_cast<std::uint8_t>(y * 255 + 0.5);
    }

    double blackPoint() const { return m_black; }
    // Where values become white (the black point when every one above is).
    double whitePoint() const { return m_flat ? m_black : m_black + 1 / m_scale; }
    double midtones() const { return m_midtones; }

private:
    double m_black = 0;
    double m_scale = 1;
    double m_midtones = 0.5;
    // Every sampled value equal: anything above it is white.
    bool m_flat = false;
};

} // namespace imagedecode
