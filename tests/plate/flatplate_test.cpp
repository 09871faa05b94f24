// The flat plate: the worked example's calibration, accepted and rejected triples, the scale fit, the position solve.
#include "notation/angletext.h"
#include "plate/flatplate.h"

#include "support/namedcase.h"
#include "support/workedexample.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

struct Star
{
    int32_t x, y, raTenths, decSeconds;
};

ReferenceStar reference(const Star &s)
{
    return {double(s.x), double(s.y), skyFromEntry(s.raTenths, s.decSeconds)};
}

ReferenceStar reference(const WorkedStar &s)
{
    return {double(s.x), double(s.y), skyFromEntry(s.raTenths, s.decSeconds)};
}

std::array<ReferenceStar, 3> workedExample(int first = 0, int second = 1, int third = 2)
{
    return {reference(kWorkedExample[first]), reference(kWorkedExample[second]),
            reference(kWorkedExample[third])};
}

TEST(FlatPlate, WorkedExampleIsAcceptedWithItsLine)
{
    const auto plate = FlatPlate::solve(workedExample());
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->reportLine(), kWorkedCalibrationLine);
    EXPECT_NEAR(plate->plateScale(), 9.706e-6, 0.001e-6);
}

TEST(FlatPlate, SkyAtSolvesThePosition)
{
    const auto plate = FlatPlate::solve(workedExample());
    ASSERT_TRUE(plate);
    const sph s = plate->skyAt(500, 400);
    EXPECT_EQ(FormatRA(s.lon), "06h00m00s");
    EXPECT_EQ(FormatDec(s.lat), "+20d00'01\"");
    EXPECT_DOUBLE_EQ(s.r, 1);
    // At the second reference star, off by the misfit of the scale.
    const sph atStar = plate->skyAt(880, 200);
    EXPECT_EQ(FormatRA(atStar.lon), "05h59m06s");
    EXPECT_EQ(FormatDec(atStar.lat), "+20d06'43\"");
}

TEST(FlatPlate, OtherOrderNegatesTheDeterminant)
{
    const auto swapped = FlatPlate::solve(workedExample(1, 0, 2));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->reportLine(), "det:-0.000041 dis2tan: 0.000556");
}

TEST(FlatPlate, ExtremePixelsStayFinite)
{
    const auto plate = FlatPlate::solve(workedExample());
    ASSERT_TRUE(plate);
    for (int32_t x : {INT32_MIN, INT32_MAX})
        for (int32_t y : {INT32_MIN, INT32_MAX}) {
            const sph s = plate->skyAt(x, y);
            EXPECT_TRUE(std::isfinite(s.lon) && std::isfinite(s.lat)) << x << ", " << y;
        }
}

// Fractional positions cross the seam; whole ones are the special case.
TEST(FlatPlate, FractionalPositionsLieBetweenTheirNeighbours)
{
    const auto plate = FlatPlate::solve(workedExample());
    ASSERT_TRUE(plate);
    const sph left = plate->skyAt(500, 400);
    const sph middle = plate->skyAt(500.5, 400);
    const sph right = plate->skyAt(501, 400);
    EXPECT_LT(std::min(left.lon, right.lon), middle.lon);
    EXPECT_GT(std::max(left.lon, right.lon), middle.lon);
}

TEST(FlatPlate, MethodTakesTheFirstThreeStars)
{
    const auto stars = workedExample();
    const FlatPlateMethod method;
    EXPECT_EQ(method.requiredStars(), 3);
    EXPECT_FALSE(method.calibrate(std::span(stars.data(), 2)));
    const auto calibration = method.calibrate(stars);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->reportLine(), kWorkedCalibrationLine);
}

struct TripleCase : NamedCase
{
    Star stars[3];
    bool accepted;
    const char *detPrefix;
};

class Triples : public testing::TestWithParam<TripleCase>
{
};

TEST_P(Triples, SolveOrReject)
{
    const auto plate = FlatPlate::solve(
        {reference(GetParam().stars[0]), reference(GetParam().stars[1]), reference(GetParam().stars[2])});
    ASSERT_EQ(plate != nullptr, GetParam().accepted);
    if (plate) {
        const std::string prefix = GetParam().detPrefix;
        EXPECT_EQ(plate->reportLine().substr(0, prefix.size()), prefix);
    }
}

constexpr int32_t hour = 36000; // tenths of a second of time
constexpr int32_t degree = 3600; // seconds of arc

INSTANTIATE_TEST_SUITE_P(
    Examples, Triples,
    testing::Values(
        TripleCase{
            "smallCircleAtPlus30",
            {{0, 0, 1 * hour, 30 * degree}, {100, 0, 2 * hour, 30 * degree}, {0, 100, 3 * hour, 30 * degree}},
            true,
            "det: 0.0066"},
        TripleCase{"equator", {{0, 0, 1 * hour, 0}, {100, 0, 2 * hour, 0}, {0, 100, 3 * hour, 0}}, false, ""},
        TripleCase{"oneRightAscension",
                   {{0, 0, 2 * hour, 10 * degree},
                    {100, 0, 2 * hour, 20 * degree},
                    {0, 100, 2 * hour, -40 * degree}},
                   false,
                   ""},
        TripleCase{
            "twoEqualStars",
            {{0, 0, 2 * hour, 10 * degree}, {100, 0, 2 * hour, 10 * degree}, {0, 100, 5 * hour, 50 * degree}},
            false,
            ""},
        // Pixels take no part in the determinant test, only in the scale.
        TripleCase{
            "collinearPixels",
            {{0, 0, 1 * hour, 30 * degree}, {100, 0, 2 * hour, 30 * degree}, {200, 0, 3 * hour, 30 * degree}},
            true,
            "det: 0.0066"},
        // No pixel distance to fit a scale to: rejected like a degenerate triple.
        TripleCase{
            "allAtOnePixel",
            {{7, 7, 1 * hour, 30 * degree}, {7, 7, 2 * hour, 30 * degree}, {7, 7, 3 * hour, 30 * degree}},
            false,
            ""},
        TripleCase{"extremePixels",
                   {{INT32_MIN, INT32_MIN, 1 * hour, 30 * degree},
                    {INT32_MAX, INT32_MAX, 2 * hour, 30 * degree},
                    {INT32_MIN, INT32_MAX, 3 * hour, 30 * degree}},
                   true,
                   "det: 0.0066"}),
    caseName);

TEST(FlatPlate, ScaleFitsAngleOverPixels)
{
    // Pixel distances 100, 141 and 100 against angles that are not in that
    // ratio, so the fit and its reverse (sum p*theta / sum p^2) disagree.
    const std::array<ReferenceStar, 3> stars
        = {reference(Star{0, 0, 1 * hour, 30 * degree}), reference(Star{100, 0, 2 * hour, 30 * degree}),
           reference(Star{0, 100, 3 * hour, 30 * degree})};
    const auto plate = FlatPlate::solve(stars);
    ASSERT_TRUE(plate);
    const vc s[3] = {stars[0].sky.toVc(), stars[1].sky.toVc(), stars[2].sky.toVc()};
    const double theta[3] = {std::acos(s[0].dot(s[1])), std::acos(s[1].dot(s[2])), std::acos(s[2].dot(s[0]))};
    const double p[3] = {100, std::sqrt(20000.0), 100};
    double A = 0, B = 0, P = 0;
    for (int k = 0; k < 3; ++k) {
        A += p[k] * theta[k];
        B += theta[k] * theta[k];
        P += p[k] * p[k];
    }
    EXPECT_NEAR(plate->plateScale(), B / A, 1e-15);
    EXPECT_GT(std::fabs(plate->plateScale() - A / P), 1e-6);
}

TEST(SkyFromEntry, TenthsOfASecondAreOneAndAHalfArcseconds)
{
    const double arcsec = 4.84813681109536e-06;
    const sph s = skyFromEntry(10, -1);
    EXPECT_DOUBLE_EQ(s.lon, 15 * arcsec);
    EXPECT_DOUBLE_EQ(s.lat, -arcsec);
    EXPECT_EQ(s.r, 1);
}

} // namespace
