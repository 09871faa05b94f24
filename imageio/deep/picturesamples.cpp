// PictureSamples: brightness, channel values and patches with NaN outside the picture.
#include "imageio/deep/picturesamples.h"

#include <cmath>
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
    patch.values.reserve(std::size_t(patch.width) * std::size_t(patch.height));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int r = 0; r < patch.height; ++r) {
        for (int c = 0; c < patch.width; ++c) {
            // In 64 bits: a patch may reach past the ends of int.
            const long long x = (long long)x0 + c;
            const long long y = (long long)y0 + r;
            const bool inside = x >= 0 && y >= 0 && x < m_width && y < m_height;
            patch.values.push_back(inside ? float(valueAt(int(x), int(y))) : nan);
        }
    }
    return patch;
}

} // namespace imagedecode
