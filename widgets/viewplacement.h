#pragma once

// Where the picture view puts the picture in device pixels, and which picture pixel a device pixel hits.

#include "widgets/pixelgrid.h"

#include <QPoint>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <optional>
#include <utility>

// Where a viewport lets the picture be drawn, in device pixels of the
// window.
struct ViewPlacement
{
    double ratio = 1;
    // The viewport's top-left in the window, in logical pixels.
    QPoint windowOffset;
    // The first device pixel of the viewport.
    QPoint origin;
    // How many device pixels from the origin on the picture may fill.
    QSize area;
};

// The placement of a viewport of `viewportSize` logical pixels at
// `windowOffset` in a window of device pixel ratio `ratio`.
ViewPlacement placeViewport(double ratio, QPoint windowOffset, QSize viewportSize);

// Scroll bars count in int: a device extent clamped to what they take.
int clampedToScrollRange(int64_t value);

// Device pixels a whole picture of `pictureSize` takes on `grid` (none for
// an empty picture).
QSize contentSize(QSize pictureSize, const PixelGrid &grid);

// The device pixel of the window a pointer event is on, from its position
// in the viewport (rounded to whole logical pixels by Qt) and its position
// in the window (unrounded, when the window system sent it).
QPoint windowDevicePixel(QPointF position, QPointF windowPosition, const ViewPlacement &place);

// The picture pixel that the window's device pixel `devicePixel` shows,
// scrolled by `scroll` device pixels; none outside the placement's area or
// the picture.
std::optional<QPoint> pixelAtWindowDevicePixel(QPoint devicePixel, const ViewPlacement &place,
                                               const PixelGrid &grid, QPoint scroll, QSize pictureSize);

// The smallest reduction (of `levelCount`) whose pixels are still a device
// pixel wide at `scale` device pixels per picture pixel: every pixel of it
// is drawn, so no star is left out. 0 is the picture itself.
int reductionLevelFor(double scale, int levelCount);

// The device pixels (from the picture's first) that draw `pixel` of a side
// of `size` pixels shown through reduction `level`: its own, or at a
// reduction its block's. As [first, end).
std::pair<int64_t, int64_t> devicePixelsShowing(int pixel, int size, const PixelGrid &grid, int level);

// A picture position along one axis (pixel centres at whole numbers, so
// pixel i spans i - 0.5 .. i + 0.5) as a device position from the
// picture's first device pixel's edge: a whole number is the middle of the
// pixel's device pixels, a fraction that far across them.
double devicePositionOf(double position, const PixelGrid &grid);
