// Checks the display stretch (black point, midtones, flat and blank samples), the stretch control's presets and histogram, and rendering again from the samples.
#include "imageio/deep/displaystretch.h"
#include "imageio/deep/samplebuffer.h"
#include "imageio/deep/stretchpresets.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using imagedecode::DisplayStretch;

namespace {

// Turns sampled values into grey levels from 0 to 255 and checks the results by number. The first
// tests make a DisplayStretch from small float samples and ask it for the level of chosen values;
// the next give SampleStatistics known numbers and compare quantiles, preset points and histogram
// counts. The last ones fill a whole SampleBuffer, keep it as PictureSamples and render it to a
// QImage, which is timed or compared with the stretch pixel by pixel. The noise has fixed seeds,
// so the bounds are repeatable.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Normal-looking noise: the sum of four evenly spread values.
std::vector<float> noise(std::size_t count, float level, float sigma)
{
    std::vector<float> values(count);
    std::uint32_t state = 12345;
    // The state wraps at 32 bits. Dropping its low 8 bits leaves 24, which a float holds exactly,
    // so the result lies in [-0.5, 0.5).
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24) - 0.5f;
    };
    // Four such values add up to a variance of 4/12, a deviation of 0.577. Times 1.732 that is 1,
    // so sigma is the standard deviation; the noise ends at 2 * 1.732 = 3.46 sigma.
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
    // 940 must already be black, although the noise can reach down to about 931.
    EXPECT_EQ(s.level(1000 - 3 * 20), 0);
    EXPECT_GT(s.level(1000 + 2 * 20), background);
    EXPECT_LT(s.level(1000 + 2 * 20), 128);
}

TEST(DisplayStretch, StarFieldBackgroundDarkStarsWhite)
{
    // One value in 40, 2.5 % of the sample, becomes a star between 1000 and 50960. So few must
    // hardly move the background's level.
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
    // Starts below the darkest noise, about -3.35e-4, and runs past the brightest sample in some
    // 60000 steps. ASSERT stops at the first drop instead of reporting thousands.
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
    // Exact equality is meant: the 300 gaps must not even change which value is taken as the
    // median.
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
    // Without a finite sample there are no points to measure from, so even infinity is black here,
    // where the test above wants white.
    EXPECT_EQ(s.level(kInf), 0);
    std::vector<float> empty;
    EXPECT_EQ(DisplayStretch::fromSample(empty).level(1), 0);
}

TEST(DisplayStretch, ExtremeRangeStaysFinite)
{
    std::vector<float> sample = noise(1000, 0, 1);
    // Both ends fit a float, which goes to about 3.4e38, but their distance of 6e38 does not: a
    // range computed in float would be infinite.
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
    // Leaves 699 values at 10, 300 at 11 and one at 200. The mean deviation from the median 10 is
    // then (300 * 1 + 190) / 1000 = 0.49.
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

// ------------------------------------------------ the stretch control's points

namespace {

using imagedecode::SampleStatistics;
using imagedecode::StretchPreset;

// 0 to 999 in a scrambled order, with values the statistics leave out.
std::vector<float> thousandValues()
{
    std::vector<float> values;
    // 379 and 1000 have no common factor, so the remainders are the numbers 0 to 999, once each.
    for (int i = 0; i < 1000; ++i)
        values.push_back(float((i * 379) % 1000));
    values.push_back(kNaN);
    values.push_back(kInf);
    values.push_back(-kInf);
    return values;
}

} // namespace

TEST(StretchPresets, EachPresetsPointsOnKnownSamples)
{
    const SampleStatistics s(thousandValues());
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.minimum(), 0);
    EXPECT_EQ(s.maximum(), 999);
    const auto points = [&s](StretchPreset preset) {
        const imagedecode::StretchPoints p = s.pointsFor(preset);
        return std::pair{p.black, p.white};
    };
    EXPECT_EQ(points(StretchPreset::MinMax), std::pair(0.0, 999.0));
    // The middle 99 %: half a percent off each end, at the nearest rank
    // (0.005 * 999 = 4.995 and 0.995 * 999 = 994.005).
    EXPECT_EQ(points(StretchPreset::Percent99), std::pair(5.0, 994.0));
    // 2.4975 and 996.5025.
    EXPECT_EQ(points(StretchPreset::Percent995), std::pair(2.0, 997.0));
    // 0.4995 and 998.5005.
    EXPECT_EQ(points(StretchPreset::Percent999), std::pair(0.0, 999.0));
    // 0.5 * 999 = 499.5, and the half goes up to rank 500.
    EXPECT_EQ(s.quantile(0.5), 500);
}

TEST(StretchPresets, HistogramCountsEveryValueInItsBin)
{
    const SampleStatistics s(thousandValues());
    // Bins are 99.9 wide: 99 is still in the first, 100 / 99.9 = 1.001 in the second. 999 would
    // open an eleventh if it were not counted in the tenth.
    EXPECT_EQ(s.histogram(10, 0, 999), std::vector<int>(10, 100));
    // Outside the range is left out; the top value falls in the last bin.
    EXPECT_EQ(s.histogram(2, 500, 999), (std::vector<int>{250, 250}));
    EXPECT_EQ(SampleStatistics().histogram(4, 0, 1), std::vector<int>(4, 0));
}

TEST(DisplayStretch, LinearGoesStraightFromBlackToWhite)
{
    const DisplayStretch s = DisplayStretch::linear(100, 355);
    EXPECT_EQ(s.level(99), 0);
    EXPECT_EQ(s.level(100), 0);
    // The range is 255 wide, one level per unit, so this is 127.5, rounded up.
    EXPECT_EQ(s.level(227.5), 128);
    EXPECT_EQ(s.level(355), 255);
    EXPECT_EQ(s.level(1e9), 255);
    EXPECT_EQ(s.level(kNaN), 0);
    EXPECT_EQ(s.blackPoint(), 100);
    EXPECT_EQ(s.whitePoint(), 355);
    // Every 8-bit level through the identity line comes back as it was.
    const DisplayStretch identity = DisplayStretch::linear(0, 255);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(identity.level(v), v);
    // Equal points leave no range to divide by. The line becomes a step: 5 is black, 5.5 is white.
    const DisplayStretch flat = DisplayStretch::linear(5, 5);
    EXPECT_EQ(flat.level(5), 0);
    EXPECT_EQ(flat.level(5.5), 255);
}

// ---------------------------------------------------- rendering again, timed

namespace {

// Spreads the values evenly over [level - sigma / 2, level + sigma / 2): sigma is the full width
// here, not a standard deviation as in noise(). Level 1000 and sigma 200 give 900 to 1100; an
// integer T drops the fraction.
template<class T>
std::shared_ptr<const imagedecode::PictureSamples> noisyBuffer(int width, int height, double level,
                                                               double sigma)
{
    using Buffer = imagedecode::SampleBuffer<T>;
    Buffer buffer(width, height, 1, Buffer::Layout::Interleaved, -1);
    std::uint32_t state = 99;
    for (int y = 0; y < height; ++y) {
        T *row = buffer.row(y);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = T(level + sigma * (double(state >> 8) / double(1 << 24) - 0.5));
        }
    }
    buffer.setRowsReadAll(height);
    auto valueOf = [](T v) { return double(v); };
    std::shared_ptr<const imagedecode::PictureSamples> kept;
    imagedecode::keepSamples(buffer, valueOf, false, &kept);
    return kept;
}

// Times the points from the sample, a first rendering into a new picture and a second into the
// same one. The first is printed but left out of the limit, as its time includes touching new
// memory.
template<class T>
void timeRendering(const char *name)
{
    const auto samples = noisyBuffer<T>(6000, 4000, 1000, 200);
    QElapsedTimer clock;
    clock.start();
    const SampleStatistics statistics(samples->stretchSample());
    const imagedecode::StretchPoints points = statistics.pointsFor(StretchPreset::Percent995);
    const double statisticsMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    QImage rendered = samples->renderedThrough(DisplayStretch::linear(points.black, points.white));
    const double firstMs = double(clock.nsecsElapsed()) / 1e6;
    ASSERT_EQ(rendered.size(), QSize(6000, 4000));
    // constBits() does not detach the image as bits() can, so the address can be compared after
    // the second rendering.
    const uchar *memory = rendered.constBits();
    // Again into the same memory, as the stretch control does while a
    // point is dragged: no fresh picture's pages to touch.
    clock.restart();
    // The white point goes from about 1100 to about 990, still above the black point near 900.
    samples->renderThrough(DisplayStretch::linear(points.black, points.white * 0.9), rendered);
    const double againMs = double(clock.nsecsElapsed()) / 1e6;
    EXPECT_EQ(rendered.constBits(), memory) << "rendered into the same memory";
    std::printf("24 MP %s: presets from the sample %.1f ms, rendering %.0f ms into a new picture, "
                "%.0f ms into the last one\n",
                name, statisticsMs, firstMs, againMs);
    // Generous: the machine is shared; a pass over the samples takes a
    // fraction of this.
    EXPECT_LT(statisticsMs + againMs, 3000);
}

} // namespace

TEST(StretchRendering, TwentyFourMegapixelsRenderQuickly)
{
    timeRendering<std::uint16_t>("16-bit");
    timeRendering<float>("float");
}

TEST(StretchRendering, AutomaticIsTheReadersStretchAndLinearMapsEachSample)
{
    // Wider than the 16-bit table's 65536 entries, so the table is used.
    const auto samples = noisyBuffer<std::uint16_t>(400, 200, 3000, 1000);
    const QImage automatic = samples->automaticRendering();
    std::vector<float> sample = samples->stretchSample();
    EXPECT_EQ(automatic, samples->renderedThrough(DisplayStretch::fromSample(sample)));
    // The samples run from 2500 to 3499, so this line cuts off values at both ends.
    const DisplayStretch line = DisplayStretch::linear(2800, 3200);
    const QImage linear = samples->renderedThrough(line);
    for (const auto &[x, y] : {std::pair{0, 0}, {17, 3}, {399, 199}, {200, 100}}) {
        // Comparing with the sample at the same x and y also catches exchanged axes: (399, 199)
        // does not exist the other way round.
        const int level = line.level(samples->valueAt(x, y));
        EXPECT_EQ(linear.pixel(x, y), qRgb(level, level, level)) << x << "," << y;
    }
}
