// The zoom steps either side of a zoom, and the zoom that fits a picture.
#include "widgets/zoomsteps.h"

#include "widgets/pixelgrid.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ZoomSteps, TheNextStepEitherWay)
{
    EXPECT_EQ(zoomStepAbove(1), 1.5);
    EXPECT_EQ(zoomStepBelow(1), 2.0 / 3);
    // Between steps, the nearest each way.
    EXPECT_EQ(zoomStepAbove(0.7), 1.0);
    EXPECT_EQ(zoomStepBelow(0.7), 2.0 / 3);
    // A hair off a step counts as the step.
    EXPECT_EQ(zoomStepAbove(1.5 * (1 - 1e-9)), 2.0);
    EXPECT_EQ(zoomStepBelow(1.5 * (1 + 1e-9)), 1.0);
    EXPECT_EQ(zoomStepAbove(kMaximumZoom), std::nullopt);
    EXPECT_EQ(zoomStepBelow(1.0 / 16), std::nullopt);
}

TEST(ZoomSteps, TheFitFillsTheAreaAndNoMore)
{
    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
        const QSize picture(1000, 800);
        const QSize area(399, 287);
        const double fit = fittingZoom(picture, area, ratio);
        const PixelGrid grid(fit * ratio);
        EXPECT_LE(grid.firstDevicePixel(picture.width()), area.width()) << ratio;
        EXPECT_LE(grid.firstDevicePixel(picture.height()), area.height()) << ratio;
        // A little more no longer fits.
        const PixelGrid larger(fit * 1.01 * ratio);
        EXPECT_TRUE(larger.firstDevicePixel(picture.width()) > area.width()
                    || larger.firstDevicePixel(picture.height()) > area.height())
            << ratio;
    }
    // A small picture is enlarged up to the largest zoom only.
    EXPECT_EQ(fittingZoom(QSize(5, 4), QSize(400, 300), 1), kMaximumZoom);
}

} // namespace
