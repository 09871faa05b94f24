// The plate: the worked example's lines, accepted and rejected triples, the scale fit, misuse.
#include "geometry/floaterror.h"
#include "notation/angletext.h"
#include "plate/plate.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

struct Star
{
    int32_t x, y, raTenths, decSeconds;
};

// 6h00m57s +20°09'19", 5h59m06s +20°06'39", 6h00m07s +19°49'20".
const Star workedExample[3] = {{100, 120, 216570, 72559},
                               {880, 200, 215460, 72399},
                               {450, 720, 216070, 71360}};

class WorkedExample : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const Star &s : workedExample)
            lines.push_back(plate.addReference(s.x, s.y, s.raTenths, s.decSeconds));
        detLine = plate.solvePlate();
    }

    Plate plate;
    std::vector<std::string> lines;
    std::optional<std::string> detLine;
};

TEST_F(WorkedExample, ReferenceLines)
{
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "参考星1: X: 100  Y: 120   RA:06h00m57s    DEC:+20d09'19\"");
    EXPECT_EQ(lines[1], "参考星2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\"");
    EXPECT_EQ(lines[2], "参考星3: X: 450  Y: 720   RA:06h00m07s    DEC:+19d49'20\"");
}

TEST_F(WorkedExample, AcceptedWithDeterminantLine)
{
    ASSERT_TRUE(detLine);
    EXPECT_EQ(*detLine, "det: 0.000041 dis2tan: 0.000556");
    EXPECT_TRUE(plate.isCalibrated());
    EXPECT_EQ(plate.measurementCount(), 0);
    EXPECT_NEAR(plate.plateScale(), 9.706e-6, 0.001e-6);
}

// What a mouse movement asks: the position, with no measurement numbered.
TEST_F(WorkedExample, SkyAtShowsThePositionAndNumbersNothing)
{
    const sph s = plate.skyAt(500, 400);
    EXPECT_EQ(FormatRA(s.lon), "06h00m00s");
    EXPECT_EQ(FormatDec(s.lat), "+20d00'01\"");
    EXPECT_DOUBLE_EQ(s.r, 1);
    EXPECT_EQ(plate.measurementCount(), 0);
    EXPECT_EQ(plate.measureAt(500, 400).line, "测量星 1: X: 500  Y: 400   RA:06h00m00s    DEC:+20d00'01\"");
}

TEST_F(WorkedExample, MeasurementLines)
{
    const Plate::Measurement first = plate.measureAt(500, 400);
    EXPECT_EQ(first.line, "测量星 1: X: 500  Y: 400   RA:06h00m00s    DEC:+20d00'01\"");
    EXPECT_EQ(plate.measurementCount(), 1);
    // At the second reference star, off by the misfit of the scale.
    const Plate::Measurement second = plate.measureAt(880, 200);
    EXPECT_EQ(second.line, "测量星 2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'43\"");
    EXPECT_EQ(plate.measurementCount(), 2);
}

TEST_F(WorkedExample, FieldsWiden)
{
    for (int n = 1; n <= 99; ++n)
        plate.measureAt(0, 0);
    const std::string head = "测量星100: X:  -5  Y:12345   RA:";
    EXPECT_EQ(plate.measureAt(-5, 12345).line.substr(0, head.size()), head);
}

TEST_F(WorkedExample, OtherOrderNegatesTheDeterminant)
{
    Plate swapped;
    for (int i : {1, 0, 2})
        swapped.addReference(workedExample[i].x, workedExample[i].y, workedExample[i].raTenths,
                             workedExample[i].decSeconds);
    EXPECT_EQ(swapped.solvePlate(), "det:-0.000041 dis2tan: 0.000556");
}

TEST_F(WorkedExample, ExtremePixelsStayFinite)
{
    for (int32_t x : {INT32_MIN, INT32_MAX})
        for (int32_t y : {INT32_MIN, INT32_MAX}) {
            const sph s = plate.skyAt(x, y);
            EXPECT_TRUE(std::isfinite(s.lon) && std::isfinite(s.lat)) << x << ", " << y;
        }
}

TEST(Plate, StartsEmpty)
{
    const Plate plate;
    EXPECT_EQ(plate.referenceCount(), 0);
    EXPECT_FALSE(plate.isCalibrated());
    EXPECT_EQ(plate.plateScale(), 0);
}

TEST(Plate, EntryConversionEchoesWholeMinutesWithSixtySeconds)
{
    Plate plate;
    EXPECT_EQ(plate.addReference(5, 100000, 216000, 162000),
              "参考星1: X:   5  Y:100000   RA:05h59m60s    DEC:+44d59'60\"");
    EXPECT_EQ(plate.referenceCount(), 1);
}

struct TripleCase : NamedCase
{
    Star stars[3];
    bool accepted;
    const char *detPrefix;
};

class Triples : public testing::TestWithParam<TripleCase> {};

TEST_P(Triples, SolveOrReject)
{
    // A calibration before, whose scale a rejection must leave alone.
    Plate plate;
    for (const Star &s : workedExample)
        plate.addReference(s.x, s.y, s.raTenths, s.decSeconds);
    ASSERT_TRUE(plate.solvePlate());
    const double earlierScale = plate.plateScale();
    plate.restart();

    for (const Star &s : GetParam().stars)
        plate.addReference(s.x, s.y, s.raTenths, s.decSeconds);
    const std::optional<std::string> line = plate.solvePlate();
    ASSERT_EQ(line.has_value(), GetParam().accepted);
    if (line) {
        EXPECT_EQ(line->substr(0, std::string(GetParam().detPrefix).size()), GetParam().detPrefix);
        EXPECT_TRUE(plate.isCalibrated());
    } else {
        // Back to two stars, the scale untouched.
        EXPECT_FALSE(plate.isCalibrated());
        EXPECT_EQ(plate.referenceCount(), 2);
        EXPECT_EQ(plate.plateScale(), earlierScale);
    }
}

constexpr int32_t hour = 36000;       // tenths of a second of time
constexpr int32_t degree = 3600;      // seconds of arc

INSTANTIATE_TEST_SUITE_P(Examples, Triples,
    testing::Values(
        TripleCase{"smallCircleAtPlus30", {{0, 0, 1 * hour, 30 * degree}, {100, 0, 2 * hour, 30 * degree},
                                           {0, 100, 3 * hour, 30 * degree}}, true, "det: 0.0066"},
        TripleCase{"equator", {{0, 0, 1 * hour, 0}, {100, 0, 2 * hour, 0}, {0, 100, 3 * hour, 0}}, false, ""},
        TripleCase{"oneRightAscension", {{0, 0, 2 * hour, 10 * degree}, {100, 0, 2 * hour, 20 * degree},
                                         {0, 100, 2 * hour, -40 * degree}}, false, ""},
        TripleCase{"twoEqualStars", {{0, 0, 2 * hour, 10 * degree}, {100, 0, 2 * hour, 10 * degree},
                                     {0, 100, 5 * hour, 50 * degree}}, false, ""},
        // Pixels take no part in the determinant test, only in the scale.
        TripleCase{"collinearPixels", {{0, 0, 1 * hour, 30 * degree}, {100, 0, 2 * hour, 30 * degree},
                                       {200, 0, 3 * hour, 30 * degree}}, true, "det: 0.0066"},
        // No pixel distance to fit a scale to: rejected like a degenerate triple.
        TripleCase{"allAtOnePixel", {{7, 7, 1 * hour, 30 * degree}, {7, 7, 2 * hour, 30 * degree},
                                     {7, 7, 3 * hour, 30 * degree}}, false, ""},
        TripleCase{"extremePixels", {{INT32_MIN, INT32_MIN, 1 * hour, 30 * degree},
                                     {INT32_MAX, INT32_MAX, 2 * hour, 30 * degree},
                                     {INT32_MIN, INT32_MAX, 3 * hour, 30 * degree}}, true, "det: 0.0066"}),
    caseName);

TEST(Plate, RejectedThirdStarIsEnteredAgainAsNumberThree)
{
    Plate plate;
    plate.addReference(0, 0, hour, 0);
    plate.addReference(10, 0, 2 * hour, 0);
    plate.addReference(20, 0, 3 * hour, 0);
    ASSERT_FALSE(plate.solvePlate());
    EXPECT_EQ(plate.addReference(30, 40, 3 * hour, 30 * degree).substr(0, 10), "参考星3");
    EXPECT_TRUE(plate.solvePlate());
}

TEST(Plate, ScaleFitsAngleOverPixels)
{
    // Pixel distances 100, 141 and 100 against angles that are not in that
    // ratio, so the fit and its reverse (sum p*theta / sum p^2) disagree.
    Plate plate;
    plate.addReference(0, 0, 1 * hour, 30 * degree);
    plate.addReference(100, 0, 2 * hour, 30 * degree);
    plate.addReference(0, 100, 3 * hour, 30 * degree);
    ASSERT_TRUE(plate.solvePlate());
    const vc s[3] = {plate.reference(0).sky.toVc(), plate.reference(1).sky.toVc(),
                     plate.reference(2).sky.toVc()};
    const double theta[3] = {std::acos(s[0].dot(s[1])), std::acos(s[1].dot(s[2])), std::acos(s[2].dot(s[0]))};
    const double p[3] = {100, std::sqrt(20000.0), 100};
    double A = 0, B = 0, P = 0;
    for (int k = 0; k < 3; ++k) {
        A += p[k] * theta[k];
        B += theta[k] * theta[k];
        P += p[k] * p[k];
    }
    EXPECT_NEAR(plate.plateScale(), B / A, 1e-15);
    EXPECT_GT(std::fabs(plate.plateScale() - A / P), 1e-6);
}

TEST(Plate, RestartGoesBackToTheFirstStar)
{
    Plate plate;
    for (const Star &s : workedExample)
        plate.addReference(s.x, s.y, s.raTenths, s.decSeconds);
    ASSERT_TRUE(plate.solvePlate());
    plate.measureAt(500, 400);
    plate.restart();
    EXPECT_FALSE(plate.isCalibrated());
    EXPECT_EQ(plate.referenceCount(), 0);
    EXPECT_EQ(plate.measurementCount(), 0);
    EXPECT_THROW(plate.skyAt(500, 400), std::logic_error);
    EXPECT_EQ(plate.addReference(1, 2, 0, 0).substr(0, 10), "参考星1");
}

TEST(Plate, RefusesMisuse)
{
    Plate plate;
    EXPECT_THROW(plate.solvePlate(), std::logic_error);
    EXPECT_THROW(plate.measureAt(0, 0), std::logic_error);
    for (const Star &s : workedExample)
        plate.addReference(s.x, s.y, s.raTenths, s.decSeconds);
    // A fourth star, before or after solving, would have nowhere to go.
    EXPECT_THROW(plate.addReference(0, 0, 0, 0), std::logic_error);
    ASSERT_TRUE(plate.solvePlate());
    EXPECT_THROW(plate.solvePlate(), std::logic_error);
    EXPECT_THROW(plate.addReference(0, 0, 0, 0), std::logic_error);
    EXPECT_EQ(plate.referenceCount(), 3);
    EXPECT_TRUE(plate.isCalibrated());
}

}
