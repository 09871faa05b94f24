// The picture view's placement and hit-testing arithmetic, without a widget.
#include "widgets/viewplacement.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ViewPlacement, AnUnscaledViewportIsItsOwnRectangle)
{
    const ViewPlacement place = placeViewport(1, QPoint(3, 40), QSize(400, 300));
    EXPECT_EQ(place.origin, QPoint(3, 40));
    EXPECT_EQ(place.area, QSize(400, 300));
}

TEST(ViewPlacement, AScaledViewportStopsShortOfDevicePixelsItsNeighbourGets)
{
    // At 1.5 the edge at logical 103 is device 154.5: Qt's clip rounds it to
    // 155, but the pointer there already goes to the neighbour.
    const ViewPlacement place = placeViewport(1.5, QPoint(1, 1), QSize(102, 10));
    EXPECT_EQ(place.origin, QPoint(2, 2));
    EXPECT_EQ(place.area.width(), 154 - 2);
}

TEST(ViewPlacement, AWindowDevicePixelHitsThePixelUnderIt)
{
    const ViewPlacement place = placeViewport(1, QPoint(0, 0), QSize(100, 80));
    const PixelGrid grid(4);
    EXPECT_EQ(pixelAtWindowDevicePixel(QPoint(9, 3), place, grid, QPoint(0, 0), QSize(50, 50)), QPoint(2, 0));
    EXPECT_EQ(pixelAtWindowDevicePixel(QPoint(9, 3), place, grid, QPoint(4, 8), QSize(50, 50)), QPoint(3, 2));
    // Outside the area, past the picture, or without a picture: nothing.
    EXPECT_EQ(pixelAtWindowDevicePixel(QPoint(100, 3), place, grid, QPoint(0, 0), QSize(50, 50)),
              std::nullopt);
    EXPECT_EQ(pixelAtWindowDevicePixel(QPoint(9, 3), place, grid, QPoint(0, 0), QSize(2, 2)), std::nullopt);
    EXPECT_EQ(pixelAtWindowDevicePixel(QPoint(9, 3), place, grid, QPoint(0, 0), QSize()), std::nullopt);
}

TEST(ViewPlacement, TheUnroundedWindowPositionWinsWhenItAgrees)
{
    const ViewPlacement place = placeViewport(1.5, QPoint(10, 10), QSize(100, 80));
    // Qt rounded 20.4 to 20 (viewport 10); the window position says 20.4.
    EXPECT_EQ(windowDevicePixel(QPointF(10, 10), QPointF(20.4, 20.4), place), QPoint(30, 30));
    // A position from elsewhere (a test's event) is taken as it is.
    EXPECT_EQ(windowDevicePixel(QPointF(10, 10), QPointF(500, 500), place), QPoint(30, 30));
}

TEST(ViewPlacement, ContentOfAPicture)
{
    EXPECT_EQ(contentSize(QSize(100, 50), PixelGrid(1.5)), QSize(150, 75));
    EXPECT_EQ(contentSize(QSize(), PixelGrid(2)), QSize(0, 0));
}

TEST(ViewPlacement, TheReductionKeepsPixelsADevicePixelWide)
{
    EXPECT_EQ(reductionLevelFor(1, 5), 0);
    EXPECT_EQ(reductionLevelFor(0.5, 5), 1);
    EXPECT_EQ(reductionLevelFor(1.0 / 3, 5), 2);
    EXPECT_EQ(reductionLevelFor(1.0 / 16, 5), 4);
    EXPECT_EQ(reductionLevelFor(1.0 / 16, 2), 2);
}

TEST(ViewPlacement, ReducedPixelsAreShownByTheirBlock)
{
    const PixelGrid grid(0.5);
    // Level 1: pixels 4 and 5 are one block, two pixels wide, one device pixel.
    EXPECT_EQ(devicePixelsShowing(5, 10, grid, 1), std::make_pair(int64_t(2), int64_t(3)));
    // The last block takes in the odd pixel left over: pixels 8 to 10.
    EXPECT_EQ(devicePixelsShowing(10, 11, grid, 1), std::make_pair(int64_t(4), int64_t(5)));
    EXPECT_EQ(devicePixelsShowing(8, 11, grid, 1), std::make_pair(int64_t(4), int64_t(5)));
}

TEST(ViewPlacement, AWholePositionIsTheMiddleOfItsDevicePixels)
{
    for (const double scale : {1.0, 1.5, 2.0, 8.0, 1.25 * 3}) {
        const PixelGrid grid(scale);
        for (int p = 0; p < 40; ++p) {
            const double middle
                = (double(grid.firstDevicePixel(p)) + double(grid.firstDevicePixel(p + 1))) / 2;
            EXPECT_EQ(devicePositionOf(p, grid), middle) << p << " at " << scale;
        }
    }
}

TEST(ViewPlacement, AFractionLiesThatFarAcrossThePixel)
{
    const PixelGrid grid(8);
    EXPECT_EQ(devicePositionOf(20, grid), 164);
    EXPECT_EQ(devicePositionOf(20.25, grid), 166);
    EXPECT_EQ(devicePositionOf(19.75, grid), 162);
    // Pixel 20 spans 19.5 .. 20.5: its edges are the device pixel edges.
    EXPECT_EQ(devicePositionOf(19.5, grid), 160);
    EXPECT_EQ(devicePositionOf(20.5, grid), 168);
    EXPECT_EQ(devicePositionOf(-0.5, grid), 0);
}

} // namespace
