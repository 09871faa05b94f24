// Accuracy against the truth on rendered fields: centroids, precise positions on 0.5°, 2° and 10° fields, the flag of a star typed 30" wrong.
#include "support/accuracyrun.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

namespace {

struct FieldCase : NamedCase
{
    double degrees;
    int width;
    double preciseLimitArcsec;
};

class Field : public testing::TestWithParam<FieldCase> {};

TEST_P(Field, PreciseModeMeetsItsGoals)
{
    const accuracy::FieldResult r = accuracy::run(GetParam().degrees, GetParam().width, 20261215);
    RecordProperty("preciseRmsArcsec", std::to_string(r.preciseRmsArcsec));
    std::printf("%.1f deg field, %.2f\"/px: centroid %.3f px rms (%d stars), precise %.3f\" rms (worst %.3f\"), "
                "designed %.2f\" rms (worst %.2f\"), flagged %d of %d\n",
                r.fieldDegrees, r.arcsecPerPixel, r.centroidRmsPixels, r.centroidStars, r.preciseRmsArcsec,
                r.preciseWorstArcsec, r.designedRmsArcsec, r.designedWorstArcsec, r.flagged, r.flagTrials);
    EXPECT_LE(r.centroidRmsPixels, 0.05);
    EXPECT_LE(r.preciseRmsArcsec, GetParam().preciseLimitArcsec);
    EXPECT_EQ(r.flagged, r.flagTrials) << "a star typed 30\" wrong is flagged every time";
}

INSTANTIATE_TEST_SUITE_P(Rendered, Field,
                         // 1.2, 2.4 and 6 seconds of arc per pixel.
                         testing::Values(FieldCase{"halfDegree", 0.5, 1500, 0.1}, FieldCase{"twoDegrees", 2, 3000, 0.3},
                                         FieldCase{"tenDegrees", 10, 6000, 0.3}),
                         caseName);

} // namespace
