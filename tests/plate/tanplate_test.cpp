// The gnomonic plate: exact three-star fits, least squares, parity, RA 0/24 h, the pole, rejected sets, suspects.
#include "plate/tanplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;
constexpr double arcsec = pi / 648000;

// The CD matrix of a plate with `scale` seconds of arc per pixel, the
// picture's up at position angle `rotation` degrees, of the given parity.
CdMatrix cdOf(double scale, double rotation, Parity parity)
{
    const double s = scale * arcsec;
    const double c = std::cos(rotation * degree), n = std::sin(rotation * degree);
    // Up (0, -1) goes to s (sin, cos); right goes 90° clockwise (normal) or
    // anticlockwise (mirrored) from it on the sky.
    if (parity == Parity::Normal)
        return {-s * c, -s * n, s * n, -s * c};
    return {s * c, -s * n, -s * n, -s * c};
}

std::unique_ptr<TanPlate> truth(double ra, double dec, PlatePixel reference, double scale, double rotation,
                                Parity parity)
{
    auto plate = TanPlate::fromParameters(sph(ra, dec, 1), reference, cdOf(scale, rotation, parity));
    EXPECT_TRUE(plate);
    return plate;
}

std::vector<ReferenceStar> starsOn(const TanPlate &plate, const std::vector<PlatePixel> &pixels)
{
    std::vector<ReferenceStar> stars;
    for (const PlatePixel &p : pixels)
        stars.push_back({p.x, p.y, plate.skyAt(p.x, p.y)});
    return stars;
}

PlatePixel meanPixel(const std::vector<PlatePixel> &pixels)
{
    PlatePixel m;
    for (const PlatePixel &p : pixels) {
        m.x += p.x / pixels.size();
        m.y += p.y / pixels.size();
    }
    return m;
}

double angle(const sph &a, const sph &b)
{
    const vc u = a.toVc(), v = b.toVc();
    const double cx = u.y * v.z - u.z * v.y, cy = u.z * v.x - u.x * v.z, cz = u.x * v.y - u.y * v.x;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), u.dot(v));
}

void expectSameCd(const CdMatrix &a, const CdMatrix &b, double relative)
{
    const double size = std::hypot(b.m11, b.m12, b.m21) + std::fabs(b.m22);
    EXPECT_NEAR(a.m11, b.m11, relative * size);
    EXPECT_NEAR(a.m12, b.m12, relative * size);
    EXPECT_NEAR(a.m21, b.m21, relative * size);
    EXPECT_NEAR(a.m22, b.m22, relative * size);
}

const std::vector<PlatePixel> kTriangle = {{210, 180}, {1720, 420}, {860, 1290}};

TEST(TanPlate, ThreeStarsRecoverTheirPlateExactly)
{
    const auto real
        = truth(83.82 * degree, -5.39 * degree, meanPixel(kTriangle), 1.2034, 12.34, Parity::Normal);
    const auto stars = starsOn(*real, kTriangle);
    const auto plate = TanPlate::fit(stars);
    ASSERT_TRUE(plate);
    EXPECT_LT(angle(plate->tangentPoint(), real->tangentPoint()), 1e-9 * arcsec);
    expectSameCd(plate->cd(), real->cd(), 1e-9);
    EXPECT_NEAR(plate->scaleArcsecPerPixel(), 1.2034, 1e-9);
    EXPECT_NEAR(plate->rotationDegrees(), 12.34, 1e-9);
    EXPECT_EQ(plate->parity(), Parity::Normal);
    EXPECT_EQ(plate->starCount(), 3);
    EXPECT_EQ(plate->rmsArcsec(), plate->rmsArcsec());
    EXPECT_LT(plate->rmsArcsec(), 1e-6);
    EXPECT_TRUE(plate->suspects().empty());
    EXPECT_TRUE(plate->pairScaleCheck().consistent);
    // Anywhere in the picture, not only at the stars.
    for (double x : {0.0, 1000.0, 2047.0})
        for (double y : {0.0, 1535.0})
            EXPECT_LT(angle(plate->skyAt(x, y), real->skyAt(x, y)), 1e-6 * arcsec);
}

TEST(TanPlate, ThreeStarsWithTheReferencePixelGiven)
{
    const PlatePixel centre{1024, 768};
    const auto real = truth(200 * degree, 41.5 * degree, centre, 3.5, -73.2, Parity::Mirrored);
    const auto plate = TanPlate::fit(starsOn(*real, kTriangle), centre);
    ASSERT_TRUE(plate);
    EXPECT_LT(angle(plate->tangentPoint(), real->tangentPoint()), 1e-9 * arcsec);
    expectSameCd(plate->cd(), real->cd(), 1e-9);
    EXPECT_EQ(plate->referencePixel().x, 1024);
    EXPECT_EQ(plate->parity(), Parity::Mirrored);
    EXPECT_NEAR(plate->rotationDegrees(), -73.2, 1e-9);
}

TEST(TanPlate, ParityAndRotationBothWays)
{
    for (Parity parity : {Parity::Normal, Parity::Mirrored})
        for (double rotation : {0.0, 45.0, 90.0, 135.0, 180.0, -170.0, -90.0, -1.0}) {
            const auto real = truth(10 * degree, 20 * degree, meanPixel(kTriangle), 2.0, rotation, parity);
            const auto plate = TanPlate::fit(starsOn(*real, kTriangle));
            ASSERT_TRUE(plate);
            EXPECT_EQ(plate->parity(), parity);
            // The same direction, 180 and -180 alike.
            EXPECT_NEAR(std::remainder(plate->rotationDegrees() - rotation, 360.0), 0, 1e-8) << int(parity);
            EXPECT_NEAR(plate->scaleArcsecPerPixel(), 2.0, 1e-9);
        }
}

// North up: east is to the left in an ordinary picture, to the right in a mirrored one.
TEST(TanPlate, NorthUpPictureHasEastOnTheLeft)
{
    const auto normal = truth(0, 0, {0, 0}, 1, 0, Parity::Normal);
    EXPECT_GT(normal->skyAt(-100, 0).lon, 0);
    EXPECT_GT(normal->skyAt(0, -100).lat, 0);
    const auto mirrored = truth(0, 0, {0, 0}, 1, 0, Parity::Mirrored);
    EXPECT_GT(mirrored->skyAt(100, 0).lon, 0);
}

TEST(TanPlate, LeastSquaresWithNoise)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.1);
    std::uniform_real_distribution<double> across(0, 3000), down(0, 2000);
    std::vector<PlatePixel> pixels;
    for (int i = 0; i < 12; ++i)
        pixels.push_back({across(random), down(random)});
    const auto real = truth(150 * degree, 60 * degree, meanPixel(pixels), 1.5, 33, Parity::Normal);
    auto stars = starsOn(*real, pixels);
    for (ReferenceStar &s : stars) {
        s.x += noise(random);
        s.y += noise(random);
    }
    const auto plate = TanPlate::fit(stars);
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->starCount(), 12);
    EXPECT_NEAR(plate->scaleArcsecPerPixel(), 1.5, 5e-4);
    EXPECT_NEAR(plate->rotationDegrees(), 33, 0.01);
    EXPECT_LT(angle(plate->tangentPoint(), real->tangentPoint()), 0.2 * arcsec);
    // Pixel noise of 0.1 px is 0.15" per axis.
    EXPECT_GT(plate->rmsArcsec(), 0.05);
    EXPECT_LT(plate->rmsArcsec(), 0.3);
    EXPECT_TRUE(plate->suspects().empty());
    ASSERT_EQ(plate->residuals().size(), 12u);
    EXPECT_EQ(plate->checkLines().size(), 12u);
}

TEST(TanPlate, AcrossZeroHours)
{
    const std::vector<PlatePixel> pixels = {{100, 100}, {3900, 200}, {2000, 2900}, {300, 2500}, {3600, 2700}};
    const auto real = truth(0.01 * degree, 30 * degree, meanPixel(pixels), 2.0, 5, Parity::Normal);
    auto stars = starsOn(*real, pixels);
    // The left stars lie before 0 h, the right ones after.
    ASSERT_GT(stars[0].sky.lon, 0);
    ASSERT_LT(stars[1].sky.lon, 0);
    for (ReferenceStar &s : stars)
        if (s.sky.lon < 0)
            s.sky.lon += 2 * pi;
    for (size_t n : {3u, 5u}) {
        // The truth's reference pixel: the same plate for three stars and five.
        const auto plate = TanPlate::fit(std::span(stars).first(n), meanPixel(pixels));
        ASSERT_TRUE(plate) << n;
        EXPECT_LT(plate->rmsArcsec(), 1e-6);
        EXPECT_NEAR(plate->scaleArcsecPerPixel(), 2.0, 1e-7);
        const sph t = plate->tangentPoint();
        EXPECT_GE(t.lon, 0);
        EXPECT_LT(t.lon, 2 * pi);
        EXPECT_LT(angle(plate->skyAt(2000, 1500), real->skyAt(2000, 1500)), 1e-5 * arcsec);
    }
}

TEST(TanPlate, NearThePole)
{
    for (double dec : {89.9, -89.9, 90.0}) {
        const std::vector<PlatePixel> pixels = {{100, 100}, {3900, 200}, {2000, 2900}, {300, 2500}};
        // 4000 px at 2"/px: the field takes in the pole.
        const auto real = truth(123 * degree, dec * degree, {2000, 1500}, 2.0, 70, Parity::Mirrored);
        const auto stars = starsOn(*real, pixels);
        for (size_t n : {3u, 4u}) {
            const auto plate = TanPlate::fit(std::span(stars).first(n), PlatePixel{2000, 1500});
            ASSERT_TRUE(plate) << dec << " " << n;
            EXPECT_LT(angle(plate->tangentPoint(), real->tangentPoint()), 1e-6 * arcsec) << dec;
            EXPECT_NEAR(plate->scaleArcsecPerPixel(), 2.0, 1e-8);
            EXPECT_EQ(plate->parity(), Parity::Mirrored);
            EXPECT_LT(angle(plate->skyAt(0, 0), real->skyAt(0, 0)), 1e-5 * arcsec);
        }
    }
}

// Up to 60"/px over 4000 px, a 67° field.
TEST(TanPlate, WideFields)
{
    const std::vector<PlatePixel> pixels = {{100, 100}, {3900, 200}, {2000, 2900}, {300, 2500}, {3700, 2800}};
    for (double scale : {10.0, 30.0, 60.0}) {
        const auto real = truth(3, -0.7, {2000, 1500}, scale, 140, Parity::Normal);
        const auto stars = starsOn(*real, pixels);
        for (size_t n : {3u, 5u}) {
            const auto plate = TanPlate::fit(std::span(stars).first(n), PlatePixel{2000, 1500});
            ASSERT_TRUE(plate) << scale << " " << n;
            EXPECT_LT(angle(plate->tangentPoint(), real->tangentPoint()), 1e-6 * arcsec);
            expectSameCd(plate->cd(), real->cd(), 1e-9);
        }
    }
}

TEST(TanPlate, PixelAtInvertsSkyAt)
{
    const auto plate = truth(300 * degree, -45 * degree, {500, 400}, 7.5, 100, Parity::Normal);
    for (double x : {-2000.0, 0.0, 500.0, 1234.56})
        for (double y : {-50.0, 400.0, 3000.25}) {
            const auto p = plate->pixelAt(plate->skyAt(x, y));
            ASSERT_TRUE(p);
            EXPECT_NEAR(p->x, x, 1e-7);
            EXPECT_NEAR(p->y, y, 1e-7);
        }
    // The far side of the sky has no pixel.
    EXPECT_FALSE(plate->pixelAt(sph(120 * degree, 45 * degree, 1)));
}

TEST(TanPlate, DegenerateSetsAreRejected)
{
    const auto real = truth(83 * degree, 5 * degree, {1000, 700}, 1.2, 0, Parity::Normal);
    const auto on = [&](std::vector<PlatePixel> p) { return starsOn(*real, p); };
    EXPECT_FALSE(TanPlate::fit(on({{0, 0}, {100, 100}})));
    EXPECT_FALSE(TanPlate::fit(on({{0, 0}, {100, 100}, {250, 250}})));
    EXPECT_FALSE(TanPlate::fit(on({{0, 0}, {100, 100}, {250, 250}, {-40, -40}})));
    EXPECT_FALSE(TanPlate::fit(on({{0, 0}, {100, 100}, {100, 100}, {500, 20}})));
    // One sky position at two pixels.
    auto twice = on({{0, 0}, {900, 100}, {400, 800}});
    twice[2].sky = twice[1].sky;
    EXPECT_FALSE(TanPlate::fit(twice));
    // Sky positions on one great circle (the equator), pixels not on a line.
    std::vector<ReferenceStar> equator
        = {{0, 0, sph(0, 0, 1)}, {900, 100, sph(0.01, 0, 1)}, {400, 800, sph(0.02, 0, 1)}};
    EXPECT_FALSE(TanPlate::fit(equator));
    // Spread over most of the sky: no tangent plane holds them.
    std::vector<ReferenceStar> wide
        = {{0, 0, sph(0, 0, 1)}, {900, 100, sph(2.0, 0.2, 1)}, {400, 800, sph(4.0, -0.3, 1)}};
    EXPECT_FALSE(TanPlate::fit(wide));
    EXPECT_FALSE(TanPlate::fromParameters(sph(0, 0, 1), {0, 0}, CdMatrix{1e-5, 2e-5, 1e-5, 2e-5}));
}

// A star typed 30" wrong among four to six good ones is named, and only it.
TEST(TanPlate, MistypedStarIsFlagged)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> across(0, 4000), down(0, 3000), turn(0, 2 * pi);
    std::normal_distribution<double> noise(0, 0.05);
    int trials = 0;
    for (int n = 4; n <= 6; ++n)
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<PlatePixel> pixels;
            for (int i = 0; i < n; ++i)
                pixels.push_back({across(random), down(random)});
            const Parity parity = trial % 2 ? Parity::Normal : Parity::Mirrored;
            const auto real = truth(turn(random), (trial * 4.4 - 88) * degree, {2000, 1500}, 1.8,
                                    turn(random) / degree - 180, parity);
            auto stars = starsOn(*real, pixels);
            for (ReferenceStar &s : stars) {
                s.x += noise(random);
                s.y += noise(random);
            }
            const int bad = trial % n;
            // 30" in a random direction on the sky.
            const double direction = turn(random);
            ReferenceStar &b = stars[static_cast<size_t>(bad)];
            b.sky.lat += 30 * arcsec * std::cos(direction);
            b.sky.lon += 30 * arcsec * std::sin(direction) / std::cos(b.sky.lat);
            const auto plate = TanPlate::fit(stars, PlatePixel{2000, 1500});
            ASSERT_TRUE(plate);
            EXPECT_EQ(plate->suspects(), std::vector<int>{bad}) << "n " << n << " trial " << trial;
            EXPECT_NEAR(plate->residuals()[static_cast<size_t>(bad)].offsetFromOthersArcsec, 30, 1);
            const std::string line = plate->checkLines()[static_cast<size_t>(bad)];
            EXPECT_NE(line.find("可能输入或认星有误"), std::string::npos);
            ++trials;
        }
    EXPECT_EQ(trials, 120);
}

TEST(TanPlate, ReportLinesNameTheModel)
{
    const auto real
        = truth(83.82 * degree, -5.39 * degree, meanPixel(kTriangle), 1.2034, 12.34, Parity::Normal);
    const auto plate = TanPlate::fit(starsOn(*real, kTriangle));
    ASSERT_TRUE(plate);
    EXPECT_EQ(
        plate->reportLine(),
        "TAN: RA0 05h35m16.800s DEC0 -05d23'24.00\" scale 1.2034\"/px rot 12.34deg parity normal stars 3 "
        "rms 0.00\"");
    ASSERT_EQ(plate->checkLines().size(), 1u);
    EXPECT_EQ(plate->checkLines()[0].rfind("  星对比例尺 ", 0), 0u);
    EXPECT_NE(plate->checkLines()[0].find(" 一致"), std::string::npos);
}

TEST(TanPlate, MethodUsesEveryStar)
{
    const std::vector<PlatePixel> pixels = {{100, 100}, {3900, 200}, {2000, 2900}, {300, 2500}};
    const auto real = truth(1, 0.5, meanPixel(pixels), 4, 20, Parity::Normal);
    const auto stars = starsOn(*real, pixels);
    const TanPlateMethod method;
    EXPECT_EQ(method.requiredStars(), 3);
    const auto calibration = method.calibrate(stars);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(dynamic_cast<const TanPlate &>(*calibration).starCount(), 4);
    EXPECT_FALSE(method.calibrate(std::span(stars).first(2)));
}

} // namespace
