#pragma once

// PixelGrid: which picture pixel each device pixel of the picture view shows.

#include <cstdint>

// Positions carry a little floating-point noise: n / 1.5 * 1.5 may come
// back as n - 1e-13. Comparisons of device positions allow this much.
constexpr double kGridTolerance = 1e-6;

// Along one axis of the picture view: which picture pixel each device pixel
// shows at a given number of device pixels per picture pixel. Device pixels
// are counted from the first one of the picture (0 shows pixel 0); each
// shows the picture pixel under its centre. Painting and hit-testing both
// ask this one rule, so a press always lands on the pixel drawn under it,
// whatever fraction the zoom and the screen's scale factor make.
class PixelGrid
{
public:
    PixelGrid() = default;
    explicit PixelGrid(double devicePixelsPerPixel)
        : m_scale(devicePixelsPerPixel)
    { }

    double scale() const { return m_scale; }

    // The picture pixel that device pixel `devicePixel` shows.
    int64_t pixelAt(int64_t devicePixel) const;

    // The first device pixel that shows `pixel` or a later one; so the
    // device pixels of `pixel` are firstDevicePixel(pixel) up to, not
    // including, firstDevicePixel(pixel + 1) (none when reduced and it is
    // skipped), and firstDevicePixel(n) is the extent of n pixels.
    int64_t firstDevicePixel(int64_t pixel) const;

private:
    double m_scale = 1;
};
