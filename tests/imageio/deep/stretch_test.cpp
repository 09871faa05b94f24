// Checks the display stretch: black point, midtones, flat and blank samples.
#include "imageio/deep/displaystretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using imagedecode::DisplayStretch;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Normal-looking noise: the sum of four evenly spread values.
std::vector<float> noise(std::size_t count, float level, float sigma)
{
    std::vector<float> values(count);
    std::uint32_t state = 12345;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24) - 0.5f;
    };
    for (float &v : values)
        v = level + sigma * 1.732f * (uniform() + uniform() + uniform() + uniform());
    return values;
}

TEST(DisplayStretch, ConstantPictureIsBlack)
{
    std::vector<float> sample(1000, 1234.5f);
    const DisplayStretch s = DisplayStretch::fromSample(sample);
    EXPECT_EQ(s.level(1234.5), 0);
    EXPECT_EQ(s.level(0), 0);
    EXPECT_EQ(s.level(kNaN), 0);
    // Brighter than everything sampled: a star the sample missed.
    EXPECT_EQ(s.level(1300), 255);
}

TEST(DisplayStretch, NoiseIsDarkGreyAroundTheMedian)
{
    std::vector<float> sample = noise(100000, 1000, 20);
    const DisplayStretch s = DisplayStretch::fromSample(sample);
    const int background = s.level(1000);
    EXPECT_GE(background, 30);
    EXPECT_LE(background, 45);
    EXPECT_EQ(s.level(1000 - 3 * 20), 0);
    EXPECT_GT(s.level(1000 + 2 * 20), background);
    EXPECT_LT(s.level(1000 + 2 * 20), 128);
}

TEST(DisplayStretch, StarFieldBackgroundDarkStarsWhite)
{
    std::vector<float> sample = noise(100000, 1000, 20);
    // A few per cent of the sample on stars of every brightness.
    for (std::size_t i = 0; i < sample.size(); i += 40)
        sample[i] = 1000 + float(i % 50000);
    const DisplayStretch s = DisplayStretch::fromSample(sample);
    EXPECT_GE(s.level(1000), 25);
    EXPECT_LE(s.level(1000), 60);
    EXPECT_EQ(s.level(60000), 255);
    EXPECT_GT(s.level(6000), 200);
}

TEST(DisplayStretch, LevelsRiseWithTheValue)
{
    std::vector<float> sample = noise(5000, -3e-4f, 1e-5f);
    sample[17] = 5e-2f;
    const DisplayStretch s = DisplayStretch::fromSample(sample);
    int previous = 0;
    for (double v = -4e-4; v < 6e-2; v += 1e-6) {
        const int level = s.level(v);
        ASSERT_GE(level, previous) << v;
        previous = level;
    }
    EXPECT_EQ(previous, 255);
}

TEST(DisplayStretch, NonFiniteValuesAreLeftOut)
{
    std::vector<float> sample = noise(1000, 50, 2);
    std::vector<float> withGaps = sample;
    for (std::size_t i = 0; i < 300; ++i)
        withGaps.push_back(i % 3 == 0 ? kNaN : (i % 3 == 1 ? kInf : -kInf));
    const DisplayStretch a = DisplayStretch::fromSample(sample);
    const DisplayStretch b = DisplayStretch::fromSample(withGaps);
    EXPECT_EQ(a.blackPoint(), b.blackPoint());
    EXPECT_EQ(a.midtones(), b.midtones());
    EXPECT_EQ(b.level(kNaN), 0);
    EXPECT_EQ(b.level(-kInf), 0);
    EXPECT_EQ(b.level(kInf), 255);
}

TEST(DisplayStretch, NothingFiniteMakesEverythingBlack)
{
    std::vector<float> sample(100, kNaN);
    const DisplayStretch s = DisplayStretch::fromSample(sample);
    EXPECT_EQ(s.level(0), 0);
    EXPECT_EQ(s.level(1e30), 0);
    EXPECT_EQ(s.level(kInf), 0);
    std::vector<float> empty;
    EXPECT_EQ(DisplayStretch::fromSample(empty).level(1), 0);
}

TEST(DisplayStretch, ExtremeRangeStaysFinite)
{
    std::vector<float> sample = noise(1000, 0, 1);
    sample[3] = 3e38f;
    sample[4] = -3e38f;
    const DisplayStretch s = DisplayStretch::fromSample(sample);
    EXPECT_TRUE(std::isfinite(s.blackPoint()));
    EXPECT_TRUE(std::isfinite(s.midtones()));
    EXPECT_EQ(s.level(3e38), 255);
    EXPECT_EQ(s.level(-3e38), 0);
}

TEST(DisplayStretch, MostlyEqualSampleStillSpreadsTheRest)
{
    // More than half the sample at one value: the median deviation is 0,
    // the mean deviation takes over.
    std::vector<float> sample(1000, 10);
    for (std::size_t i = 0; i < 300; ++i)
        sample[i] = 11;
    sample[999] = 200;
    const DisplayStretch s = DisplayStretch::fromSample(sample);
    EXPECT_GT(s.level(10), 20);
    EXPECT_LT(s.level(10), 60);
    EXPECT_GT(s.level(11), s.level(10));
    EXPECT_EQ(s.level(200), 255);
}

} // namespace
