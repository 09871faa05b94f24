// The pair-scale check: good triples pass over small and wide fields, a wrong star is found, too few stars pass.
#include "plate/flatplate.h"
#include "plate/tanplate.h"

#include "support/workedexample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;
constexpr double arcsec = pi / 648000;

// Three stars through an ordinary plate of `scale` "/px.
std::vector<ReferenceStar> triple(double scale, const std::vector<PlatePixel> &pixels)
{
    const double s = scale * arcsec;
    const auto plate = TanPlate::fromParameters(sph(1.2, 0.4, 1), {2000, 1500}, CdMatrix{-s, 0, 0, -s});
    std::vector<ReferenceStar> stars;
    for (const PlatePixel &p : pixels)
        stars.push_back({p.x, p.y, plate->skyAt(p.x, p.y)});
    return stars;
}

const std::vector<PlatePixel> kCorners = {{50, 60}, {3950, 300}, {1800, 2950}};

TEST(PairScales, GoodTriplesPass)
{
    // From 0.5"/px (a half-degree field) to 60"/px (a 65° field).
    for (double scale : {0.5, 2.0, 10.0, 30.0, 60.0}) {
        const PairScaleCheck check = checkPairScales(triple(scale, kCorners));
        ASSERT_EQ(check.pairs.size(), 3u);
        EXPECT_TRUE(check.consistent)
            << scale << " spread " << check.spread << " tolerance " << check.tolerance;
        EXPECT_EQ(check.suspect, -1);
        EXPECT_NEAR(check.pairs[0].arcsecPerPixel, scale, scale * 0.3);
    }
}

TEST(PairScales, WorkedExamplePasses)
{
    std::vector<ReferenceStar> stars;
    for (const WorkedStar &s : kWorkedExample)
        stars.push_back({double(s.x), double(s.y), skyFromEntry(s.raTenths, s.decSeconds)});
    EXPECT_TRUE(checkPairScales(stars).consistent);
}

// Moves star `bad` 80 px toward one of the others and away from the third:
// one of its pairs shortens, the other lengthens.
std::vector<ReferenceStar> misclicked(int bad)
{
    auto stars = triple(2.0, kCorners);
    ReferenceStar &s = stars[static_cast<size_t>(bad)];
    const ReferenceStar &a = stars[static_cast<size_t>((bad + 1) % 3)];
    const ReferenceStar &b = stars[static_cast<size_t>((bad + 2) % 3)];
    const double ax = a.x - s.x, ay = a.y - s.y, bx = b.x - s.x, by = b.y - s.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double dx = ax / la - bx / lb, dy = ay / la - by / lb;
    const double l = std::hypot(dx, dy);
    s.x += 80 * dx / l;
    s.y += 80 * dy / l;
    return stars;
}

TEST(PairScales, WrongStarIsNamed)
{
    for (int bad = 0; bad < 3; ++bad) {
        const PairScaleCheck check = checkPairScales(misclicked(bad));
        EXPECT_FALSE(check.consistent) << bad << " spread " << check.spread;
        EXPECT_GT(check.spread, check.tolerance);
        EXPECT_EQ(check.suspect, bad);
    }
}

TEST(PairScales, TanPlateCarriesTheCheckForThreeStars)
{
    const auto plate = TanPlate::fit(misclicked(2));
    ASSERT_TRUE(plate);
    EXPECT_FALSE(plate->pairScaleCheck().consistent);
    EXPECT_EQ(plate->pairScaleCheck().suspect, 2);
    ASSERT_EQ(plate->checkLines().size(), 1u);
    EXPECT_NE(plate->checkLines()[0].find("不一致  参考星3 可能输入或认星有误"), std::string::npos);
}

// Toward both others: both its pairs shrink alike, which the third star
// moved away from both would explain as well.
TEST(PairScales, AlikeChangesNameNoStar)
{
    auto stars = triple(2.0, kCorners);
    ReferenceStar &s = stars[0];
    const double cx = (stars[1].x + stars[2].x) / 2 - s.x, cy = (stars[1].y + stars[2].y) / 2 - s.y;
    s.x += 0.06 * cx;
    s.y += 0.06 * cy;
    const PairScaleCheck check = checkPairScales(stars);
    EXPECT_FALSE(check.consistent);
    EXPECT_EQ(check.suspect, -1);
}

// The flat plate's three stars go through the same check.
TEST(PairScales, FlatPlateStarsToo)
{
    const auto stars = misclicked(1);
    const auto plate = FlatPlate::solve({stars[0], stars[1], stars[2]});
    ASSERT_TRUE(plate);
    EXPECT_EQ(checkPairScales(plate->stars()).suspect, 1);
}

TEST(PairScales, TwoStarsAtOnePixelAreInconsistent)
{
    auto stars = triple(2.0, {{50, 60}, {50, 60}, {1800, 2950}});
    const PairScaleCheck check = checkPairScales(stars);
    EXPECT_FALSE(check.consistent);
    EXPECT_EQ(check.suspect, -1);
}

TEST(PairScales, FewerThanThreeStarsPass)
{
    const auto stars = triple(2.0, kCorners);
    const PairScaleCheck check = checkPairScales(std::span(stars).first(2));
    EXPECT_EQ(check.pairs.size(), 1u);
    EXPECT_TRUE(check.consistent);
}

} // namespace
