// The picture view's placement and hit-testing: pure arithmetic on device pixels.
#include "widgets/viewplacement.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int floorOf(double value)
{
    return static_cast<int>(std::floor(value + kGridTolerance));
}

int ceilOf(double value)
{
    return static_cast<int>(std::ceil(value - kGridTolerance));
}

} // namespace

ViewPlacement placeViewport(double ratio, QPoint windowOffset, QSize viewportSize)
{
    ViewPlacement place;
    place.ratio = ratio;
    place.windowOffset = windowOffset;
    const double r = place.ratio;
    const QPoint a = place.windowOffset;
    // Qt clips the viewport's painting to its logical rectangle scaled and
    // rounded to device pixels. The pointer goes to the widget at its
    // position rounded to whole logical pixels, so on a scaled screen the
    // last device pixels before the right and bottom edges go to the
    // neighbour (frame or scroll bar): the picture stops short of them.
    place.origin = QPoint(qRound(a.x() * r), qRound(a.y() * r));
    const int right = std::min(qRound((a.x() + viewportSize.width()) * r),
                               ceilOf((a.x() + viewportSize.width() - 0.5) * r));
    const int bottom = std::min(qRound((a.y() + viewportSize.height()) * r),
                                ceilOf((a.y() + viewportSize.height() - 0.5) * r));
    place.area = QSize(std::max(0, right - place.origin.x()), std::max(0, bottom - place.origin.y()));
    return place;
}

int clampedToScrollRange(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max() / 2));
}

QSize contentSize(QSize pictureSize, const PixelGrid &grid)
{
    if (pictureSize.isEmpty())
        return {0, 0};
    return {clampedToScrollRange(grid.firstDevicePixel(pictureSize.width())),
            clampedToScrollRange(grid.firstDevicePixel(pictureSize.height()))};
}

QPoint windowDevicePixel(QPointF position, QPointF windowPosition, const ViewPlacement &place)
{
    // Events from the window system carry the window position unrounded in
    // scenePosition() (the native device pixel divided by the ratio), while
    // position() is it rounded to a whole logical pixel and moved into the
    // viewport. Events sent to the viewport directly (tests, wheel events)
    // have no window position there; their own position is all there is.
    const QPointF rounded = position + QPointF(place.windowOffset);
    QPointF inWindow = windowPosition;
    if (std::abs(inWindow.x() - rounded.x()) > 0.5 + kGridTolerance
        || std::abs(inWindow.y() - rounded.y()) > 0.5 + kGridTolerance)
        inWindow = rounded;
    return {floorOf(inWindow.x() * place.ratio), floorOf(inWindow.y() * place.ratio)};
}

std::optional<QPoint> pixelAtWindowDevicePixel(QPoint devicePixel, const ViewPlacement &place,
                                               const PixelGrid &grid, QPoint scroll, QSize pictureSize)
{
    if (pictureSize.isEmpty())
        return std::nullopt;
    const QPoint inArea = devicePixel - place.origin;
    if (inArea.x() < 0 || inArea.y() < 0 || inArea.x() >= place.area.width()
        || inArea.y() >= place.area.height())
        return std::nullopt;
    const int64_t x = grid.pixelAt(inArea.x() + scroll.x());
    const int64_t y = grid.pixelAt(inArea.y() + scroll.y());
    if (x < 0 || y < 0 || x >= pictureSize.width() || y >= pictureSize.height())
        return std::nullopt;
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

int reductionLevelFor(double scale, int levelCount)
{
    int level = 0;
    while (level < levelCount && scale * double(int64_t(1) << level) < 1 - kGridTolerance)
        ++level;
    return level;
}

std::pair<int64_t, int64_t> devicePixelsShowing(int pixel, int size, const PixelGrid &grid, int level)
{
    // Reduced, a pixel is drawn as part of its block of the reduction, and
    // every block gets a device pixel at least. A reduction's sides round
    // down, its last column and row taking in the rest of the picture.
    const int blocks = std::max(1, size >> level);
    const int block = std::clamp(pixel >> level, 0, blocks - 1);
    const int64_t start = int64_t(block) << level;
    const int64_t stop = block + 1 == blocks ? size : (int64_t(block) + 1) << level;
    return {grid.firstDevicePixel(start), grid.firstDevicePixel(stop)};
}

double devicePositionOf(double position, const PixelGrid &grid)
{
    // Measured from the pixel's middle, so that a whole number is exactly
    // the middle of its device pixels.
    const double pixel = std::floor(position + 0.5);
    const auto p = static_cast<int64_t>(pixel);
    const double first = double(grid.firstDevicePixel(p));
    const double end = double(grid.firstDevicePixel(p + 1));
    return (first + end) / 2 + (position - pixel) * (end - first);
}
