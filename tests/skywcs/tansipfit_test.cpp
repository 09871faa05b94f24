// Checks fitTanSip on matches from a known distorted sky: plain TAN exactly, TAN-SIP on a 10° field, the order helper, degenerate sets.
#include "skywcs/tansipfit.h"

#include "support/syntheticsky.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace syntheticsky;

namespace {

// A lens-like truth: the TAN sky of the ideal pixel P + D(P), D radial
// (third and fifth order) about the picture's middle plus a small tilt term.
struct DistortedSky
{
    TrueWcs tan;
    int width = 0, height = 0;
    double cubicPixels = 0; // displacement at the corner from the r^3 term
    double quinticPixels = 0; // and from the r^5 term
    double tiltPixels = 0; // a quadratic term, at the corner

    // Maps a picture pixel to the pixel where a pure TAN would see the same star. At (0, 0) of a
    // 6000 x 4000 picture with terms -4, 0.4 and 1, u is -0.832, v is -0.555 and r2 is 1, so
    // radial is -3.6 and the ideal pixel is about (3.69, 2.46).
    void ideal(double x, double y, double &ix, double &iy) const
    {
        const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
        // Half the diagonal as unit length makes r2 exactly 1 at the corners, which is why the
        // coefficients can be given as pixels of displacement there.
        const double radius = std::hypot(cx, cy);
        const double u = (x - cx) / radius, v = (y - cy) / radius;
        const double r2 = u * u + v * v;
        const double radial = cubicPixels * r2 + quinticPixels * r2 * r2;
        ix = x + radial * u + tiltPixels * u * u;
        iy = y + radial * v + tiltPixels * u * v;
    }
    void skyAt(double x, double y, double &ra, double &dec) const
    {
        double ix, iy;
        ideal(x, y, ix, iy);
        tan.skyAt(ix, iy, ra, dec);
    }
};

// 6000 x 4000 pixels at 6" each span 10 by 6.7 degrees. The arguments are corner displacements in
// pixels; all zero gives a pure TAN sky.
DistortedSky tenDegreeField(double cubic, double quintic, double tilt)
{
    DistortedSky sky;
    sky.width = 6000;
    sky.height = 4000;
    sky.tan.ra0 = 201.3 * kDegree;
    sky.tan.dec0 = 48.2 * kDegree;
    sky.tan.centreX = 2999.5 + 40; // the optical axis a little off the middle
    sky.tan.centreY = 1999.5 - 25;
    sky.tan.scale = 6 * kArcsec;
    sky.tan.rotation = 31 * kDegree;
    sky.cubicPixels = cubic;
    sky.quinticPixels = quintic;
    sky.tiltPixels = tilt;
    return sky;
}

// Draws pixels uniformly over the picture and pairs them with their true sky. A fixed seed repeats
// the same set on each run with the same standard library, so the limits in the tests meet the
// same data.
std::vector<CatalogueMatch> matchesOf(const DistortedSky &sky, int count, double noisePixels, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> ux(0, sky.width - 1), uy(0, sky.height - 1);
    std::normal_distribution<double> noise(0, noisePixels);
    std::vector<CatalogueMatch> matches;
    for (int i = 0; i < count; ++i) {
        const double x = ux(random), y = uy(random);
        double ra, dec;
        sky.skyAt(x, y, ra, dec);
        // The sky belongs to the pixel before noise, so the noise acts as a centroid error and the
        // catalogue side stays exact.
        matches.push_back({x + noise(random), y + noise(random), ra, dec});
    }
    return matches;
}

// The worst error over the corners and the centre, seconds of arc.
struct FieldError
{
    double corners = 0, centre = 0;
};

// Measures against the noise-free truth, not against the matches. The corners lie at the rim of
// the matched area, where a polynomial is held least, so they are kept apart from the centre.
FieldError errorOf(const WcsCalibration &wcs, const DistortedSky &sky)
{
    FieldError e;
    const double w = sky.width - 1, h = sky.height - 1;
    // The first element names the pair type; the bare braces after it take that type.
    for (const auto &p : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
        double ra, dec;
        sky.skyAt(p.first, p.second, ra, dec);
        const sph s = wcs.skyAt(p.first, p.second);
        e.corners = std::max(e.corners, separation(s.lon, s.lat, ra, dec) / kArcsec);
    }
    double ra, dec;
    sky.skyAt(w / 2, h / 2, ra, dec);
    const sph s = wcs.skyAt(w / 2, h / 2);
    e.centre = separation(s.lon, s.lat, ra, dec) / kArcsec;
    return e;
}

} // namespace

// Noise-free matches of a pure TAN leave nothing but rounding, so the limits can be as tight as
// 1e-4".
TEST(TanSipFit, PlainTanIsExactOnAnUndistortedSky)
{
    const DistortedSky sky = tenDegreeField(0, 0, 0);
    const auto matches = matchesOf(sky, 40, 0, 1);
    const TanSipFit fit = fitTanSip(matches, sky.width, sky.height, 0);
    ASSERT_TRUE(fit.calibration) << fit.error;
    EXPECT_EQ(fit.sipOrder, 0);
    EXPECT_LT(fit.rmsArcsec, 1e-4);
    const FieldError e = errorOf(*fit.calibration, sky);
    EXPECT_LT(e.corners, 1e-4);
    EXPECT_EQ(fit.calibration->model(), "TAN");
    EXPECT_NEAR(fit.calibration->scaleArcsecPerPixel(), 6, 1e-6);
    EXPECT_EQ(fit.calibration->matchedStars(), 40);
    // FITS headers consist of 80-character cards, so a length that is no multiple of 80 would
    // shift the cards after the wrong one.
    EXPECT_EQ(fit.header.size() % 80, 0u);
    // The header read back alone gives the same sky.
    std::string error;
    // The fit works in the program's own top-down pixels, so its header has to be read back in
    // that frame.
    const auto again = WcsCalibration::fromHeader(fit.header, sky.width, sky.height, WcsPixelFrame::topDown(),
                                                  WcsOrigin::Solution, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_LT(errorOf(*again, sky).corners, 1e-4);
}

TEST(TanSipFit, SipBringsADistortedTenDegreeFieldToFractionsOfAnArcsecond)
{
    // 4 px (24") of barrel at the corners, 0.4 px of fifth order, 1 px of
    // tilt; the matches' pixels carry centroid noise.
    const DistortedSky sky = tenDegreeField(-4, 0.4, 1);
    struct Case
    {
        int matches;
        double noise;
    };
    // First index is the case, second the SIP order 0 to 5. The sizes must follow the cases array
    // and the order loop below.
    double worstCorners[2][6] = {}, worstCentre[2][6] = {};
    const Case cases[] = {{300, 0.05}, {1000, 0.03}};
    for (int c = 0; c < 2; ++c) {
        // The worst of five seeds is kept, so a limit does not rest on one lucky draw of stars and
        // noise.
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            const auto matches = matchesOf(sky, cases[c].matches, cases[c].noise, seed);
            for (int order = 0; order <= 5; ++order) {
                const TanSipFit fit = fitTanSip(matches, sky.width, sky.height, order);
                ASSERT_TRUE(fit.calibration) << fit.error;
                // The fit may lower the order it is asked for; without this check a lowered fit
                // would be counted in the wrong column.
                ASSERT_EQ(fit.sipOrder, order);
                const FieldError e = errorOf(*fit.calibration, sky);
                worstCorners[c][order] = std::max(worstCorners[c][order], e.corners);
                worstCentre[c][order] = std::max(worstCentre[c][order], e.centre);
            }
        }
        std::printf("10 x 6.7 deg at 6\"/px, %d matches, %.2f px noise, worst of 5 fields:\n",
                    cases[c].matches, cases[c].noise);
        for (int order = 0; order <= 5; ++order)
            std::printf("  SIP order %d: corners %.2f\" centre %.2f\"\n", order, worstCorners[c][order],
                        worstCentre[c][order]);
    }
    // Guards the test itself: if the distortion were too weak to hurt a plain TAN, the limits for
    // orders 3 and 5 would prove little.
    EXPECT_GT(worstCorners[0][0], 5); // a plain TAN is several seconds off
    EXPECT_GT(worstCorners[1][0], 5);
    EXPECT_LT(worstCorners[0][3], 1.0);
    EXPECT_LT(worstCentre[0][3], 0.2);
    EXPECT_LT(worstCorners[1][3], 1.0); // the fifth-order distortion left
    EXPECT_LT(worstCentre[1][3], 0.1);
    EXPECT_LT(worstCorners[1][5], 0.5);
    EXPECT_LT(worstCentre[1][5], 0.1);
    // The helper's choice for these fields.
    EXPECT_EQ(sipOrderForField(12, 300), 3);
    // 10 by 6.7 degrees has a diagonal of about 12, the size passed here. At that size 300 stars
    // get order 3 and 1000 get order 5.
    EXPECT_EQ(sipOrderForField(12, 1000), 5);
}

TEST(TanSipFit, ResidualsFlagTheRmsOfTheMatches)
{
    const DistortedSky sky = tenDegreeField(-4, 0, 0);
    auto matches = matchesOf(sky, 100, 0.05, 3);
    const TanSipFit fit = fitTanSip(matches, sky.width, sky.height, 3);
    ASSERT_TRUE(fit.calibration) << fit.error;
    ASSERT_EQ(fit.residualsArcsec.size(), matches.size());
    // 0.05 px of noise on each axis is 0.3" at 6"/px, and the two axes together give 0.3 x 1.414 =
    // 0.42". The fit absorbs a little of the noise, hence the wide tolerance.
    EXPECT_NEAR(fit.rmsArcsec, 0.05 * 6 * std::sqrt(2.0), 0.15);
    EXPECT_NE(fit.calibration->reportLine().find("model TAN-SIP 3 stars 100 rms "), std::string::npos);
}

// Order 2 has 6 terms and by the same rule needs 12 stars, so 15 stars allow it but not order 3.
// The fit still succeeds, so a caller must read the order from the result rather than from its
// request.
TEST(TanSipFit, TooFewStarsLowerTheOrder)
{
    const DistortedSky sky = tenDegreeField(-4, 0, 0);
    const auto matches = matchesOf(sky, 15, 0, 2);
    const TanSipFit fit = fitTanSip(matches, sky.width, sky.height, 3); // 10 terms need 20 stars
    ASSERT_TRUE(fit.calibration) << fit.error;
    EXPECT_EQ(fit.sipOrder, 2);
}

TEST(TanSipFit, DegenerateSetsAreRefused)
{
    const DistortedSky sky = tenDegreeField(0, 0, 0);
    std::vector<CatalogueMatch> line;
    for (int i = 0; i < 10; ++i) {
        double ra, dec;
        // Equal steps of (300, 200) put all ten stars on one straight line, which leaves the scale
        // across the line undetermined. The last one, at (2800, 1900), is still inside the
        // picture.
        sky.skyAt(100 + 300 * i, 100 + 200 * i, ra, dec);
        line.push_back({100.0 + 300 * i, 100.0 + 200 * i, ra, dec});
    }
    EXPECT_FALSE(fitTanSip(line, sky.width, sky.height, 0).calibration);
    // Two stars give four equations for the six unknowns of a linear plate.
    EXPECT_FALSE(fitTanSip(std::span(line).first(2), sky.width, sky.height, 0).calibration);
    EXPECT_FALSE(fitTanSip(line, 0, 0, 0).calibration);
    // A coordinate that is not a number must end in a refusal with a reason, not in a calibration
    // full of NaN.
    line[3].dec = std::nan("");
    const TanSipFit bad = fitTanSip(line, sky.width, sky.height, 0);
    EXPECT_FALSE(bad.calibration);
    EXPECT_FALSE(bad.error.empty());
}

// A small field stays at plain TAN however many stars it has. At 12 degrees the star count
// decides: 100 gives order 3, 600 gives order 5.
TEST(TanSipFit, OrderByFieldSize)
{
    EXPECT_EQ(sipOrderForField(0.5, 1000), 0);
    EXPECT_EQ(sipOrderForField(3, 1000), 3);
    EXPECT_EQ(sipOrderForField(12, 100), 3);
    EXPECT_EQ(sipOrderForField(12, 600), 5);
}
