/*
 * Runs three property tests of PixelGrid, the mapping between picture pixels and device pixels,
 * once for each scale listed at the end. A case's zoom times its ratio gives the scale that the
 * fixture builds its grid from, and the test bodies take nothing else from the case.
 * firstDevicePixel() and pixelAt() are checked against each other, then each against arithmetic
 * done here, so agreeing on a wrong answer isn't enough.
 */
#include "widgets/pixelgrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

struct GridCase
{
    const char *name;
    double zoom;
    double ratio;
};

void PrintTo(const GridCase &c, std::ostream *os)
{
    *os << c.name;
}

class Grid : public ::testing::TestWithParam<GridCase>
{
protected:
    PixelGrid grid{GetParam().zoom * GetParam().ratio};
};

// Painting asks firstDevicePixel(), hit-testing pixelAt(): they must agree
// on every device pixel, or a click names a neighbour of what it hits.
TEST_P(Grid, EveryDevicePixelLiesInTheBlockOfThePixelItReports)
{
    for (int64_t pixel = 0; pixel < 3000; ++pixel) {
        const int64_t first = grid.firstDevicePixel(pixel);
        const int64_t end = grid.firstDevicePixel(pixel + 1);
        ASSERT_LE(first, end) << "pixel " << pixel;
        for (int64_t device = first; device < end; ++device)
            ASSERT_EQ(grid.pixelAt(device), pixel) << "device pixel " << device;
        // Below a scale of 1 many pixels have no device pixel: first equals end, the loop above is
        // empty, and there are no neighbours to compare.
        if (end > first) {
            ASSERT_LT(grid.pixelAt(first - 1), pixel);
            ASSERT_GT(grid.pixelAt(end), pixel);
        }
    }
}

TEST_P(Grid, BlocksAreTheScaleWideRoundedEitherWay)
{
    const double scale = grid.scale();
    for (int64_t pixel = 0; pixel < 3000; ++pixel) {
        const int64_t width = grid.firstDevicePixel(pixel + 1) - grid.firstDevicePixel(pixel);
        // The 1e-9 keeps rounding error in a nearly whole scale from shifting the bound; at 2.25 a
        // block is 2 or 3 wide.
        ASSERT_GE(width, static_cast<int64_t>(std::floor(scale + 1e-9))) << "pixel " << pixel;
        ASSERT_LE(width, static_cast<int64_t>(std::ceil(scale - 1e-9))) << "pixel " << pixel;
    }
    // n pixels take n times the scale device pixels, to within one.
    EXPECT_NEAR(static_cast<double>(grid.firstDevicePixel(2999)), 2999 * scale, 1.0);
    EXPECT_EQ(grid.firstDevicePixel(0), 0);
}

TEST_P(Grid, ADevicePixelShowsThePixelUnderItsCentre)
{
    const double scale = grid.scale();
    for (int64_t device = 0; device < 5000; ++device) {
        // At 1.5, device pixels 0, 1 and 2 have their centres at 0.33, 1 and 1.67, so they show
        // pixels 0, 1 and 1.
        const double centre = (static_cast<double>(device) + 0.5) / scale;
        ASSERT_EQ(grid.pixelAt(device), static_cast<int64_t>(std::floor(centre)))
            << "device pixel " << device;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, Grid,
    ::testing::Values(GridCase{"OneToOne", 1, 1}, GridCase{"Screen125", 1, 1.25},
                      GridCase{"Screen150", 1, 1.5}, GridCase{"Screen175", 1, 1.75},
                      GridCase{"Screen200", 1, 2}, GridCase{"Screen300", 1, 3},
                      GridCase{"TwoThirdsOn125", 2.0 / 3, 1.25}, GridCase{"ThreeHalvesOn150", 1.5, 1.5},
                      GridCase{"ThirtyTwoOn300", 32, 3}, GridCase{"SixteenthOn100", 1.0 / 16, 1},
                      GridCase{"TwelfthOn150", 1.0 / 12, 1.5}, GridCase{"ThirdOn175", 1.0 / 3, 1.75},
                      GridCase{"FitLike", 0.0493, 1.25}),
    [](const ::testing::TestParamInfo<GridCase> &info) { return std::string(info.param.name); });

} // namespace
