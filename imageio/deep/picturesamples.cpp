// PictureSamples: brightness, channel values and patches with NaN outside the picture.
#include "imageio/deep/picturesamples.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace imagedecode {

double PictureSamples::channelValueAt(int x, int y, int channel) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || channel < 0 || channel >= m_channels)
        return std::numeric_limits<double>::quiet_NaN();
    return sampleAt(x, y, channel);
}

double PictureSamples::valueAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return std::numeric_limits<double>::quiet_NaN();
    if (m_channels == 1)
        return sampleAt(x, y, 0);
    double sum = 0;
    for (int c = 0; c < m_channels; ++c)
        sum += sampleAt(x, y, c);
    return sum / m_channels;
}

SamplePatch PictureSamples::samplesPatch(int x0, int y0, int width, int height) const
{
    SamplePatch patch;
    patch.width = width > 0 ? width : 0;
    patch.height = height > 0 ? height : 0;
    patch.x0 = x0;
    patch.y0 = y0;
    patch.saturationLevel = m_saturationLevel;
    patch.values.assign(std::size_t(patch.width) * std::size_t(patch.height),
                        std::numeric_limits<float>::quiet_NaN());
    // The columns inside the picture, in 64 bits: a patch may reach past the ends of int.
    const long long first = std::max<long long>(x0, 0);
    const long long end = std::min<long long>((long long)x0 + patch.width, m_width);
    if (first >= end)
        return patch;
    for (int r = 0; r < patch.height; ++r) {
        const long long y = (long long)y0 + r;
        if (y >= 0 && y < m_height)
            rowBrightness(int(y), int(first), int(end - first),
                          patch.values.data() + std::size_t(r) * std::size_t(patch.width)
                              + std::size_t(first - x0));
    }
    return patch;
}

void PictureSamples::rowBrightness(int y, int x0, int count, float *out) const
{
    for (int i = 0; i < count; ++i)
        out[i] = float(valueAt(x0 + i, y));
}

std::vector<float> PictureSamples::stretchSample() const
{
    // As stretchFor() spreads its sample over a deep picture's rows.
    constexpr std::size_t kSampleSize = 100003;
    std::vector<float> sample;
    const std::uint64_t total = std::uint64_t(m_width) * std::uint64_t(m_height);
    if (total == 0)
        return sample;
    const std::uint64_t count = std::min<std::uint64_t>(total, kSampleSize / std::size_t(m_channels) + 1);
    sample.reserve(std::size_t(count) * std::size_t(m_channels));
    for (int c = 0; c < m_channels; ++c) {
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t index = k * (total / count) + k * (total % count) / count;
            sample.push_back(
                float(sampleAt(int(index % std::uint64_t(m_width)), int(index / std::uint64_t(m_width)), c)));
        }
    }
    return sample;
}

DisplayStretch PictureSamples::automaticStretch() const
{
    std::vector<float> sample = stretchSample();
    return DisplayStretch::fromSample(sample);
}

QImage PictureSamples::automaticRendering() const
{
    return renderedThrough(automaticStretch());
}

QImage PictureSamples::renderedThrough(const DisplayStretch &stretch) const
{
    QImage image;
    renderThrough(stretch, image);
    return image;
}

void PictureSamples::renderThrough(const DisplayStretch &stretch, QImage &image) const
{
    if (image.size() != QSize(m_width, m_height) || image.format() != QImage::Format_RGB32)
        image = QImage(m_width, m_height, QImage::Format_RGB32);
    if (image.isNull())
        return;
    for (int y = 0; y < m_height; ++y) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            int level[3];
            for (int c = 0; c < 3; ++c)
                level[c] = stretch.level(sampleAt(x, y, m_channels == 1 ? 0 : c));
            out[x] = qRgb(level[0], level[1], level[2]);
        }
    }
}

} // namespace imagedecode
