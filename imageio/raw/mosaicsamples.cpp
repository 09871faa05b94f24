// The grey and colour estimates of a colour mosaic, and its rendering.
#include "imageio/raw/mosaicsamples.h"

#include "imageio/base/loadcontrol.h"

#include <QRgb>

#include <algorithm>

namespace imagedecode {

MosaicSamples::MosaicSamples(int width, int height, std::unique_ptr<std::uint16_t[]> values, Pattern pattern,
                             double saturation, std::array<float, 3> displayBalance)
    : PictureSamples(width, height, 1, pattern.empty() ? saturation : 4 * saturation)
    , m_values(std::move(values))
    , m_pattern(std::move(pattern))
    , m_displayBalance(displayBalance)
{
    if (m_pattern.empty())
        return;
    constexpr int period = kPatternPeriod;
    m_neighbourhoods.resize(std::size_t(period) * period);
    for (int py = 0; py < period; ++py)
        for (int px = 0; px < period; ++px) {
            Neighbourhood &n = m_neighbourhoods[std::size_t(py) * period + std::size_t(px)];
            std::array<int, 3> counts = {0, 0, 0};
            for (int k = 0; k < 9; ++k) {
                const int r = (py + k / 3 - 1 + period) % period;
                const int c = (px + k % 3 - 1 + period) % period;
                n.channel[std::size_t(k)] = m_pattern[std::size_t(r) * period + std::size_t(c)];
                ++counts[n.channel[std::size_t(k)]];
            }
            n.complete = counts[0] && counts[1] && counts[2];
            for (std::size_t k = 0; k < 9; ++k)
                n.weight[k] = n.complete ? 1.0 / counts[n.channel[k]] : 0;
        }
}

std::array<double, 3> MosaicSamples::interiorColourAt(int x, int y, const Neighbourhood &n) const
{
    std::array<double, 3> colour = {0, 0, 0};
    const std::size_t w = std::size_t(width());
    const std::uint16_t *above = m_values.get() + std::size_t(y - 1) * w + std::size_t(x - 1);
    for (std::size_t r = 0; r < 3; ++r) {
        const std::uint16_t *row = above + r * w;
        for (std::size_t c = 0; c < 3; ++c)
            colour[n.channel[r * 3 + c]] += n.weight[r * 3 + c] * row[c];
    }
    return colour;
}

void MosaicSamples::gather(int x, int y, int reach, std::array<double, 3> &sums,
                           std::array<int, 3> &counts) const
{
    sums = {0, 0, 0};
    counts = {0, 0, 0};
    const int x0 = std::max(0, x - reach);
    const int x1 = std::min(width() - 1, x + reach);
    const int y0 = std::max(0, y - reach);
    const int y1 = std::min(height() - 1, y + reach);
    for (int r = y0; r <= y1; ++r) {
        const std::uint16_t *row = m_values.get() + std::size_t(r) * std::size_t(width());
        const std::uint8_t *colours = m_pattern.data() + (r % kPatternPeriod) * kPatternPeriod;
        for (int c = x0; c <= x1; ++c) {
            const int channel = colours[c % kPatternPeriod];
            sums[std::size_t(channel)] += row[c];
            ++counts[std::size_t(channel)];
        }
    }
}

std::array<double, 3> MosaicSamples::colourAt(int x, int y) const
{
    if (m_pattern.empty()) {
        const double v = m_values[std::size_t(y) * std::size_t(width()) + std::size_t(x)];
        return {v, v, v};
    }
    if (x > 0 && y > 0 && x < width() - 1 && y < height() - 1) {
        const Neighbourhood &n = m_neighbourhoods[std::size_t(y % kPatternPeriod) * kPatternPeriod
                                                  + std::size_t(x % kPatternPeriod)];
        if (n.complete)
            return interiorColourAt(x, y, n);
    }
    std::array<double, 3> sums;
    std::array<int, 3> counts;
    gather(x, y, 1, sums, counts);
    if (counts[0] == 0 || counts[1] == 0 || counts[2] == 0)
        gather(x, y, 2, sums, counts);
    // A colour the picture lacks near here (a picture a few pixels wide)
    // takes the mean of those it has.
    double present = 0;
    int presentCount = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        if (counts[c]) {
            present += sums[c] / counts[c];
            ++presentCount;
        }
    }
    std::array<double, 3> colour;
    for (std::size_t c = 0; c < 3; ++c)
        colour[c] = counts[c] ? sums[c] / counts[c] : present / presentCount;
    return colour;
}

double MosaicSamples::sampleAt(int x, int y, int) const
{
    if (m_pattern.empty())
        return m_values[std::size_t(y) * std::size_t(width()) + std::size_t(x)];
    const std::array<double, 3> colour = colourAt(x, y);
    return colour[0] + 2 * colour[1] + colour[2];
}

void MosaicSamples::renderThrough(const DisplayStretch &stretch, QImage &image) const
{
    if (image.size() != QSize(width(), height()) || image.format() != QImage::Format_RGB32)
        image = QImage(width(), height(), QImage::Format_RGB32);
    if (image.isNull())
        return;
    // Scaled to the grey picture's level: R + 2G + B of an even grey is 4 of it.
    const double scale = m_pattern.empty() ? 1 : 4;
    const std::array<double, 3> gains
        = {scale * m_displayBalance[0], scale * m_displayBalance[1], scale * m_displayBalance[2]};
    for (int y = 0; y < height(); ++y) {
        if (y % kRowsPerCheckpoint == 0)
            reportLoadProgress(y, height());
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width(); ++x) {
            const std::array<double, 3> colour = colourAt(x, y);
            out[x] = qRgb(stretch.level(gains[0] * colour[0]), stretch.level(gains[1] * colour[1]),
                          stretch.level(gains[2] * colour[2]));
        }
    }
}

} // namespace imagedecode
