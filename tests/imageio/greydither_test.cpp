// The grey dither gives, pixel for pixel and error for error, what its first one-pixel-at-a-time form gave.
#include "greydither_oracle.h"
#include "imageio/greydither.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Sample = std::function<unsigned char(int x, int y)>;

// Feeds the same synthetic grey rows to the current dither and to the oracle and demands equal
// output and equal carried state. Each case holds a name, a size and a function giving the sample
// at x, y, so no picture is stored. cases() builds the list, the parameterised test passes each
// one to expectSameDither, and that keeps a separate error row and state for each dither. Rows
// must run from the top, because each starts from the errors left by the one before.
struct DitherCase
{
    std::string name;
    int width;
    int height;
    Sample sample;
};

// GoogleTest finds this by its name and the type's namespace, and prints the case readably when a
// test fails.
void PrintTo(const DitherCase &c, std::ostream *os)
{
    *os << c.name << " " << c.width << " x " << c.height;
}

// Runs both dithers over the same rows, comparing every row's pixels and
// the error state it leaves.
void expectSameDither(const DitherCase &c)
{
    const std::size_t width = std::size_t(c.width);
    // Two entries longer than the picture is wide, and the comparison below covers these as well.
    std::vector<std::uint8_t> errors(width + 2, imagedecode::greyDitherNoError);
    std::vector<std::uint8_t> oracleErrors = errors;
    // The state works on the vector's own storage, so errors must not be resized or go away while
    // rows are being dithered.
    imagedecode::GreyDitherState state{errors.data(), unsigned(c.width), false};
    imagedecode::GreyDitherState oracleState{oracleErrors.data(), unsigned(c.width), false};
    std::vector<unsigned char> samples(width);
    std::vector<std::uint32_t> row(width), oracleRow(width);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x)
            samples[std::size_t(x)] = c.sample(x, y);
        imagedecode::ditherGreyRow(state, samples.data(), row.data());
        greydither_oracle::ditherGreyRow(oracleState, samples.data(), oracleRow.data());
        // The first difference ends the case, since its error would spread into later pixels and
        // rows and bury the cause.
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(row[std::size_t(x)], oracleRow[std::size_t(x)]) << "pixel " << x << ", " << y;
        ASSERT_EQ(errors, oracleErrors) << "errors after row " << y;
        ASSERT_EQ(state.oddRow, oracleState.oddRow);
    }
}

class GreyDitherAgainstOracle : public testing::TestWithParam<DitherCase>
{
};

TEST_P(GreyDitherAgainstOracle, SamePixels)
{
    expectSameDither(GetParam());
}

unsigned char noise(int x, int y, unsigned seed)
{
    // Depends only on its arguments, so a failing pixel comes back on the next run. Multiplication
    // binds tighter than ^, and the products wrap at 32 bits.
    std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<unsigned char>(h);
}

std::vector<DitherCase> cases()
{
    std::vector<DitherCase> all;
    // Widths around the chunk and SIMD boundaries, and odd ones.
    const int widths[] = {1, 2, 3, 7, 15, 16, 17, 31, 301, 1023, 1024, 1025, 2047, 2049, 3001};
    // The width goes into the name because GoogleTest needs a different name for each case.
    for (int w : widths) {
        const std::string size = std::to_string(w);
        all.push_back({"Noise" + size, w, 9, [](int x, int y) { return noise(x, y, 1); }});
        // w is captured by value, as the function runs long after this loop has ended. Width 3
        // gives 0, 127, 255; width 1 would divide by zero and gets 128 instead.
        all.push_back({"HorizontalGradient" + size, w, 6, [w](int x, int) {
                           return static_cast<unsigned char>(w > 1 ? x * 255 / (w - 1) : 128);
                       }});
    }
    all.push_back({"VerticalGradient", 513, 256, [](int, int y) { return static_cast<unsigned char>(y); }});
    // The largest sum, 699 + 299, gives 249, so the gradient never wraps.
    all.push_back(
        {"DiagonalGradient", 700, 300, [](int x, int y) { return static_cast<unsigned char>((x + y) / 4); }});
    all.push_back({"SlowGradient", 4000, 5, [](int x, int) { return static_cast<unsigned char>(x / 16); }});
    all.push_back({"Black", 1200, 4, [](int, int) { return static_cast<unsigned char>(0); }});
    all.push_back({"White", 1200, 4, [](int, int) { return static_cast<unsigned char>(255); }});
    all.push_back({"Checkerboard", 1101, 8,
                   [](int x, int y) { return static_cast<unsigned char>((x + y) % 2 ? 255 : 0); }});
    // Every input value, each repeated along a row: every table entry and
    // the errors that build up on a flat area of it.
    all.push_back({"EveryValueFlat", 2100, 256, [](int, int y) { return static_cast<unsigned char>(y); }});
    // Even rows hold 0 to 2 and odd rows 253 to 255, so errors pass between the two extremes.
    all.push_back({"NearTheEnds", 1500, 12, [](int x, int y) {
                       return static_cast<unsigned char>((noise(x, y, 7) % 3) + (y % 2 ? 253 : 0));
                   }});
    // A background of 20 to 35, with columns 0, 997, 1994 and so on raised to between 220 and 235.
    all.push_back({"SkyNoise", 6000, 16, [](int x, int y) {
                       return static_cast<unsigned char>(20 + noise(x, y, 3) % 16 + (x % 997 == 0 ? 200 : 0));
                   }});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Pictures, GreyDitherAgainstOracle, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<DitherCase> &info) { return info.param.name; });

} // namespace
