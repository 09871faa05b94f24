// PixelGrid: the one rule of device pixel to picture pixel, both ways.
#include "widgets/pixelgrid.h"

#include <cmath>

int64_t PixelGrid::pixelAt(int64_t devicePixel) const
{
    return static_cast<int64_t>(std::floor((static_cast<double>(devicePixel) + 0.5) / m_scale));
}

int64_t PixelGrid::firstDevicePixel(int64_t pixel) const
{
    // The estimate can be one off where a block edge falls on a device
    // pixel's centre; pixelAt() decides, and it never decreases.
    auto device = static_cast<int64_t>(std::ceil(static_cast<double>(pixel) * m_scale - 0.5));
    while (pixelAt(device - 1) >= pixel)
        --device;
    while (pixelAt(device) < pixel)
        ++device;
    return device;
}
