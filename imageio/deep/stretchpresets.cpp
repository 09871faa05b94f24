// SampleStatistics: quantiles, presets and histograms of the sampled values.
#include "imageio/deep/stretchpresets.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace imagedecode {

// Drops non-finite values and sorts the rest once, so that the extremes and quantiles are read by
// position, and a preset's points are two quantiles or the two ends. With nothing left after that,
// these all give 0 and every histogram count stays 0.
SampleStatistics::SampleStatistics(std::vector<float> sample)
    : m_sorted(std::move(sample))
{
    // NaN has to go before the sort: it breaks the strict ordering std::sort relies on.
    m_sorted.erase(
        std::remove_if(m_sorted.begin(), m_sorted.end(), [](float v) { return !std::isfinite(v); }),
        m_sorted.end());
    std::sort(m_sorted.begin(), m_sorted.end());
}

double SampleStatistics::minimum() const
{
    return m_sorted.empty() ? 0 : m_sorted.front();
}

double SampleStatistics::maximum() const
{
    return m_sorted.empty() ? 0 : m_sorted.back();
}

double SampleStatistics::quantile(double fraction) const
{
    if (m_sorted.empty())
        return 0;
    const double rank = std::clamp(fraction, 0.0, 1.0) * double(m_sorted.size() - 1);
    return m_sorted[std::size_t(std::llround(rank))];
}

StretchPoints SampleStatistics::pointsFor(StretchPreset preset) const
{
    const auto middle = [this](double kept) {
        // Keeping 0.99 of 1001 values cuts 0.005 at each end: ranks 5 and 995.
        const double cut = (1 - kept) / 2;
        return StretchPoints{quantile(cut), quantile(1 - cut)};
    };
    switch (preset) {
    case StretchPreset::Percent99:
        return middle(0.99);
    case StretchPreset::Percent995:
        return middle(0.995);
    case StretchPreset::Percent999:
        return middle(0.999);
    case StretchPreset::Automatic:
    case StretchPreset::MinMax:
        break;
    }
    return {minimum(), maximum()};
}

std::vector<int> SampleStatistics::histogram(int bins, double low, double high) const
{
    std::vector<int> counts(std::size_t(std::max(bins, 0)), 0);
    // Written as a negation so that NaN limits are refused too.
    if (bins <= 0 || !(high > low))
        return counts;
    const double width = (high - low) / bins;
    for (const float v : m_sorted) {
        if (v < low || v > high)
            continue;
        // A value equal to high would land one past the end: from 0 to 10 in 5 bins, 10 / 2 gives
        // 5, brought back to 4.
        const int bin = std::min(bins - 1, int((v - low) / width));
        ++counts[std::size_t(bin)];
    }
    return counts;
}

} // namespace imagedecode
