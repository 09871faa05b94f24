// Checks centroidNear on rendered 16-bit Gaussian stars: accuracy, clipped cores, the edge, neighbours, no star.
#include "centroid/centroid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kSky = 1000;
constexpr double kNoise = 10;
constexpr double kFwhmToSigma = 1 / 2.3548200450309493;

struct Star
{
    double x = 0; // picture pixels, pixel centres at whole numbers
    double y = 0;
    double fwhm = 3;
    double peakSnr = 50; // the Gaussian's height over the noise
};

// The share of a Gaussian of the given sigma centred at c that falls on the
// pixel whose centre is p.
double pixelShare(double p, double c, double sigma)
{
    const double s = sigma * std::sqrt(2.0);
    return 0.5 * (std::erf((p + 0.5 - c) / s) - std::erf((p - 0.5 - c) / s));
}

// A width x height patch at (x0, y0) of a 16-bit picture: sky, the stars
// integrated over each pixel, Gaussian noise, rounded and clipped to 0..65535.
SamplePatch render(int x0, int y0, int width, int height, const std::vector<Star> &stars, std::mt19937 &rng,
                   double noise = kNoise)
{
    SamplePatch patch;
    patch.width = width;
    patch.height = height;
    patch.x0 = x0;
    patch.y0 = y0;
    patch.saturationLevel = 65535;
    patch.values.resize(std::size_t(width) * std::size_t(height));
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            double v = kSky;
            for (const Star &s : stars) {
                const double sigma = s.fwhm * kFwhmToSigma;
                // Height A over the noise; the integral is A * 2 pi sigma^2.
                const double flux = s.peakSnr * kNoise * 2 * M_PI * sigma * sigma;
                v += flux * pixelShare(x0 + c, s.x, sigma) * pixelShare(y0 + r, s.y, sigma);
            }
            v += noise * gauss(rng);
            patch.values[std::size_t(r) * std::size_t(width) + std::size_t(c)]
                = float(std::clamp(std::round(v), 0.0, 65535.0));
        }
    }
    return patch;
}

// A patch for a click at (x, y) searching radius pixels, as a caller cuts it.
int patchHalf(double radius)
{
    return int(std::ceil(radius)) + centroidPatchMargin;
}

// The plain background-subtracted first moment in a circle, for comparison.
void plainMoment(const SamplePatch &patch, double background, double x, double y, double radius, double *mx,
                 double *my)
{
    double sum = 0, sx = 0, sy = 0;
    for (int r = 0; r < patch.height; ++r)
        for (int c = 0; c < patch.width; ++c) {
            const double px = patch.x0 + c, py = patch.y0 + r;
            if (std::hypot(px - x, py - y) > radius)
                continue;
            const double v = patch.at(c, r) - background;
            sum += v;
            sx += v * px;
            sy += v * py;
        }
    *mx = sx / sum;
    *my = sy / sum;
}

} // namespace

TEST(Centroid, SubPixelAccuracyOnFaintAndBrightStars)
{
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::uniform_real_distribution<double> fwhm(2.0, 4.0);
    std::uniform_real_distribution<double> snr(20.0, 100.0);
    const int count = 200;
    double sumSquares = 0, sumSquaresFaint = 0, sumSquaresMoment = 0;
    int faint = 0;
    double worst = 0;
    for (int i = 0; i < count; ++i) {
        Star star{1200 + offset(rng), 800 + offset(rng), fwhm(rng), snr(rng)};
        const double clickX = std::round(star.x) + 1, clickY = std::round(star.y) - 1;
        const int half = patchHalf(6);
        const SamplePatch patch
            = render(int(clickX) - half, int(clickY) - half, 2 * half + 1, 2 * half + 1, {star}, rng);
        const auto found = centroidNear(patch, clickX, clickY, 6);
        ASSERT_TRUE(found) << "star " << i;
        const double e2 = std::pow(found->x - star.x, 2) + std::pow(found->y - star.y, 2);
        sumSquares += e2;
        worst = std::max(worst, std::sqrt(e2));
        if (star.peakSnr < 30) {
            sumSquaresFaint += e2;
            ++faint;
        }
        EXPECT_FALSE(found->saturated);
        // The clipped mode of the patch, a little pulled by the star's wings.
        EXPECT_NEAR(found->background, kSky, 3);
        EXPECT_NEAR(found->snr, star.peakSnr, 0.35 * star.peakSnr + 6);
        double mx = 0, my = 0;
        plainMoment(patch, found->background, found->x, found->y, 1.5 * star.fwhm, &mx, &my);
        sumSquaresMoment += std::pow(mx - star.x, 2) + std::pow(my - star.y, 2);
    }
    // Per axis, as centroid accuracies are usually given.
    const double rms = std::sqrt(sumSquares / (2 * count));
    const double rmsFaint = std::sqrt(sumSquaresFaint / (2 * faint));
    const double rmsMoment = std::sqrt(sumSquaresMoment / (2 * count));
    std::printf(
        "centroid rms per axis, %d stars, FWHM 2-4 px, peak SNR 20-100: %.4f px "
        "(SNR 20-30: %.4f px over %d; worst radial error %.4f px); plain moment in 1.5 FWHM: %.4f px\n",
        count, rms, rmsFaint, faint, worst, rmsMoment);
    EXPECT_LE(rms, 0.05);
    EXPECT_LE(rmsFaint, 0.08);
    EXPECT_LT(rms, rmsMoment);
}

TEST(Centroid, ClippedCoresStayCentred)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::uniform_real_distribution<double> fwhm(2.0, 4.0);
    std::uniform_real_distribution<double> snr(8000.0, 40000.0);
    const int count = 50;
    double sumSquares = 0, worst = 0;
    for (int i = 0; i < count; ++i) {
        Star star{300 + offset(rng), 40 + offset(rng), fwhm(rng), snr(rng)};
        const int half = patchHalf(8);
        const SamplePatch patch = render(300 - half, 40 - half, 2 * half + 1, 2 * half + 1, {star}, rng);
        const auto found = centroidNear(patch, 301, 39, 8);
        ASSERT_TRUE(found) << "star " << i;
        EXPECT_TRUE(found->saturated);
        EXPECT_EQ(found->peak, 65535);
        const double e2 = std::pow(found->x - star.x, 2) + std::pow(found->y - star.y, 2);
        sumSquares += e2;
        worst = std::max(worst, std::sqrt(e2));
    }
    const double rms = std::sqrt(sumSquares / (2 * count));
    std::printf("clipped cores (65535), %d stars: rms per axis %.4f px, worst radial error %.4f px\n", count,
                rms, worst);
    EXPECT_LE(rms, 0.1);
    EXPECT_LE(worst, 0.2);
}

TEST(Centroid, FlatTopBelowTheTypeLimitCountsAsSaturated)
{
    std::mt19937 rng(11);
    Star star{50.3, 60.2, 3, 3000};
    SamplePatch patch = render(50 - 20, 60 - 20, 41, 41, {star}, rng);
    patch.saturationLevel = std::numeric_limits<double>::infinity();
    for (float &v : patch.values)
        v = std::min(v, 20000.0f);
    const auto found = centroidNear(patch, 50, 60, 5);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->saturated);
    EXPECT_NEAR(found->x, star.x, 0.1);
    EXPECT_NEAR(found->y, star.y, 0.1);
}

TEST(Centroid, StarsNearThePictureEdge)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::uniform_real_distribution<double> snr(30.0, 100.0);
    double sumSquares = 0, worst = 0;
    int count = 0;
    for (const double distance : {2.0, 3.0, 4.0, 6.0}) {
        for (int i = 0; i < 10; ++i) {
            // distance pixels from the left edge (pixel 0) and from the top.
            Star star{distance + offset(rng), distance + offset(rng), 3, snr(rng)};
            const int half = patchHalf(5);
            const int cx = int(std::round(star.x)), cy = int(std::round(star.y));
            SamplePatch patch = render(cx - half, cy - half, 2 * half + 1, 2 * half + 1, {star}, rng);
            for (int r = 0; r < patch.height; ++r)
                for (int c = 0; c < patch.width; ++c)
                    if (patch.x0 + c < 0 || patch.y0 + r < 0)
                        patch.values[std::size_t(r) * std::size_t(patch.width) + std::size_t(c)] = NAN;
            const auto found = centroidNear(patch, cx, cy, 5);
            ASSERT_TRUE(found) << "distance " << distance << " star " << i;
            const double e = std::hypot(found->x - star.x, found->y - star.y);
            sumSquares += e * e;
            worst = std::max(worst, e);
            ++count;
            if (distance >= 3) {
                EXPECT_LE(e, 0.2) << "distance " << distance;
            }
        }
    }
    const double rms = std::sqrt(sumSquares / (2 * count));
    std::printf("stars 2-6 px from two edges, FWHM 3, peak SNR 30-100: rms per axis %.4f px, worst %.4f px\n",
                rms, worst);
    EXPECT_LE(rms, 0.1);
}

TEST(Centroid, NoStarGivesNothing)
{
    std::mt19937 rng(5);
    for (int i = 0; i < 50; ++i) {
        const SamplePatch patch = render(100, 100, 41, 41, {}, rng);
        EXPECT_FALSE(centroidNear(patch, 120, 120, 8)) << "patch " << i;
    }
}

TEST(Centroid, StarOutsideTheSearchRadiusGivesNothing)
{
    std::mt19937 rng(9);
    const SamplePatch patch = render(0, 0, 61, 61, {{45.2, 30.1, 3, 80}}, rng);
    EXPECT_FALSE(centroidNear(patch, 30, 30, 8));
    const auto found = centroidNear(patch, 30, 30, 16);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->x, 45.2, 0.1);
}

TEST(Centroid, OfTwoNeighboursTheNearerOne)
{
    std::mt19937 rng(13);
    const Star left{100.3, 200.4, 3, 60};
    const Star right{106.6, 201.1, 3, 90};
    const SamplePatch patch = render(103 - 30, 200 - 30, 61, 61, {left, right}, rng);
    for (const auto &[click, star] :
         {std::pair{99.0, left}, std::pair{102.0, left}, std::pair{105.0, right}, std::pair{108.0, right}}) {
        const auto found = centroidNear(patch, click, 200, 8);
        ASSERT_TRUE(found) << "click " << click;
        EXPECT_NEAR(found->x, star.x, 0.15) << "click " << click;
        EXPECT_NEAR(found->y, star.y, 0.15) << "click " << click;
    }
}

TEST(Centroid, NoiselessStarOnAPixelCentre)
{
    std::mt19937 rng(1);
    const SamplePatch patch = render(0, 0, 41, 41, {{20, 17, 3, 500}}, rng, 0.0);
    const auto found = centroidNear(patch, 21, 18, 5);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->x, 20, 1e-3);
    EXPECT_NEAR(found->y, 17, 1e-3);
    EXPECT_NEAR(found->background, kSky, 1e-2);
    const double sigma = 3 * kFwhmToSigma;
    EXPECT_NEAR(found->flux, 500 * kNoise * 2 * M_PI * sigma * sigma, 0.01 * found->flux);
    EXPECT_FALSE(found->saturated);
}

TEST(Centroid, TooSmallOrEmptyPatch)
{
    EXPECT_FALSE(centroidNear(SamplePatch{}, 0, 0, 5));
    SamplePatch blank;
    blank.width = blank.height = 20;
    blank.values.assign(400, NAN);
    EXPECT_FALSE(centroidNear(blank, 10, 10, 5));
}

// Float pictures can hold anything: the search ends with nothing or with a
// centre inside the patch, never a crash or a position from nowhere.
TEST(Centroid, ExtremeValuesGiveNothingOrACentreInThePatch)
{
    std::mt19937 rng(17);
    const float big = std::numeric_limits<float>::max();
    const std::vector<std::vector<float>> fills
        = {{big}, {-big}, {big, -big}, {INFINITY, -INFINITY, 0}, {big, 0, 0, 0}, {1e-38f, 0}, {NAN, big, 1}};
    for (std::size_t f = 0; f < fills.size(); ++f) {
        SamplePatch patch = render(0, 0, 41, 41, {{20.3, 19.6, 3, 80}}, rng);
        patch.saturationLevel = std::numeric_limits<double>::infinity();
        std::uniform_int_distribution<std::size_t> pick(0, fills[f].size() - 1);
        for (std::size_t i = 0; i < patch.values.size(); i += 3)
            patch.values[i] = fills[f][pick(rng)];
        const auto found = centroidNear(patch, 20, 20, 6);
        if (found) {
            EXPECT_TRUE(std::isfinite(found->x) && std::isfinite(found->y)) << "fill " << f;
            EXPECT_GE(found->x, 0) << "fill " << f;
            EXPECT_LE(found->x, 40) << "fill " << f;
            EXPECT_GE(found->y, 0) << "fill " << f;
            EXPECT_LE(found->y, 40) << "fill " << f;
        }
    }
}
