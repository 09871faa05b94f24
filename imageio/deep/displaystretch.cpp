// The display stretch: background and noise from a sample of the picture's values.
#include "imageio/deep/displaystretch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace imagedecode {

namespace {

// The scale that turns a median absolute deviation into the standard
// deviation of normal noise.
constexpr double kMadToSigma = 1.4826;
// The same for the mean absolute deviation, sqrt(pi / 2).
constexpr double kMeanDeviationToSigma = 1.2533141373155003;
constexpr double kShadowSigmas = 2.8;

// The median (the upper one of an even count); reorders values.
double medianInPlace(std::vector<float> &values)
{
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

} // namespace

DisplayStretch DisplayStretch::fromSample(std::vector<float> &sample)
{
    DisplayStretch s;
    sample.erase(std::remove_if(sample.begin(), sample.end(), [](float v) { return !std::isfinite(v); }),
                 sample.end());
    if (sample.empty()) {
        s.m_black = std::numeric_limits<double>::infinity();
        return s;
    }
    const double top = *std::max_element(sample.begin(), sample.end());
    const double median = medianInPlace(sample);

    double meanDeviation = 0;
    for (float &v : sample) {
        const double d = std::fabs(double(v) - median);
        meanDeviation += d;
        v = float(d);
    }
    meanDeviation /= double(sample.size());
    double sigma = kMadToSigma * medianInPlace(sample);
    if (!(sigma > 0))
        sigma = kMeanDeviationToSigma * meanDeviation;

    s.m_black = median - kShadowSigmas * sigma;
    const double span = top - s.m_black;
    if (!(span > 0) || !std::isfinite(span)) {
        // All sampled values equal (or the range is beyond doubles): the
        // common value black, anything brighter white.
        s.m_black = median;
        s.m_flat = true;
        return s;
    }
    s.m_scale = 1 / span;
    // The balance that takes the median's x to kBackgroundLevel is the
    // transfer function itself applied to the level at x.
    const double xm = std::clamp((median - s.m_black) * s.m_scale, 0.0, 1.0);
    const double t = kBackgroundLevel;
    s.m_midtones = (1 - t) * xm / (t + xm - 2 * t * xm);
    s.m_midtones = std::clamp(s.m_midtones, 1e-9, 1 - 1e-9);
    return s;
}

DisplayStretch DisplayStretch::linear(double black, double white)
{
    DisplayStretch s;
    s.m_black = black;
    const double span = white - black;
    if (!(span > 0) || !std::isfinite(span)) {
        s.m_flat = true;
        return s;
    }
    s.m_scale = 1 / span;
    s.m_midtones = 0.5;
    return s;
}

} // namespace imagedecode
