// Checks the RICE tile check against tiles cut short and hostile block sizes.
#include "deeptestutil.h"
#include "imageio/fits/tilebytes.h"
#include "support/namedcase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" {
// cfitsio's Rice coders, exported by the library though not in fitsio.h.
int fits_rcomp(int a[], int nx, unsigned char *c, int clen, int nblock);
int fits_rcomp_short(short a[], int nx, unsigned char *c, int clen, int nblock);
int fits_rcomp_byte(signed char a[], int nx, unsigned char *c, int clen, int nblock);
}

using imagedecode::fits::riceTileWithinInput;

namespace {

struct RiceCase : NamedCase
{
    int bytesPerPixel;
    int spread; // how far the values wander: small gives Rice codes, large direct ones
};

std::vector<unsigned char> encode(const RiceCase &c, int pixels)
{
    const std::vector<double> sky = noisySky(std::size_t(pixels), 0, c.spread);
    std::vector<unsigned char> out(std::size_t(pixels) * 8 + 64);
    int n = 0;
    if (c.bytesPerPixel == 1) {
        std::vector<signed char> a;
        for (double v : sky)
            a.push_back(static_cast<signed char>(int(v) % 100));
        n = fits_rcomp_byte(a.data(), pixels, out.data(), int(out.size()), 32);
    } else if (c.bytesPerPixel == 2) {
        std::vector<short> a;
        for (double v : sky)
            a.push_back(static_cast<short>(v));
        n = fits_rcomp_short(a.data(), pixels, out.data(), int(out.size()), 32);
    } else {
        std::vector<int> a;
        for (double v : sky)
            a.push_back(int(v));
        n = fits_rcomp(a.data(), pixels, out.data(), int(out.size()), 32);
    }
    out.resize(std::size_t(n > 0 ? n : 0));
    return out;
}

class RiceTileTest : public testing::TestWithParam<RiceCase>
{
};

// A whole tile passes; the same tile cut anywhere fails, since the
// decoder would read past its end.
TEST_P(RiceTileTest, WholeTilePassesCutTileFails)
{
    const RiceCase &c = GetParam();
    const int pixels = 500;
    const std::vector<unsigned char> tile = encode(c, pixels);
    ASSERT_GT(tile.size(), 4u);
    EXPECT_TRUE(riceTileWithinInput(tile.data(), tile.size(), pixels, 32, c.bytesPerPixel));
    for (std::size_t n = 0; n + 1 < tile.size(); ++n)
        ASSERT_FALSE(riceTileWithinInput(tile.data(), n, pixels, 32, c.bytesPerPixel))
            << n << " of " << tile.size();
    // More pixels than coded need more bytes than there are.
    EXPECT_FALSE(riceTileWithinInput(tile.data(), tile.size(), pixels + 200, 32, c.bytesPerPixel));
}

INSTANTIATE_TEST_SUITE_P(Coders, RiceTileTest,
                         testing::Values(RiceCase{"BytesSmall", 1, 3}, RiceCase{"BytesWide", 1, 90},
                                         RiceCase{"ShortsSmall", 2, 20}, RiceCase{"ShortsWide", 2, 30000},
                                         RiceCase{"IntsSmall", 4, 20}, RiceCase{"IntsWide", 4, 2000000000}),
                         caseName);

TEST(RiceTile, RunOfZeroBytesFails)
{
    // First pixel, then nothing but zero bits: the decoder's search for a
    // one bit runs on past the end.
    std::vector<unsigned char> tile(40, 0);
    tile[2] = 0x10; // fs = 0: Rice codes of one bit and more
    EXPECT_FALSE(riceTileWithinInput(tile.data(), tile.size(), 100, 32, 2));
}

TEST(RiceTile, BlockSizeWithoutProgressFails)
{
    std::vector<unsigned char> tile(40, 0x55);
    EXPECT_FALSE(riceTileWithinInput(tile.data(), tile.size(), 100, 0, 2));
    EXPECT_FALSE(riceTileWithinInput(tile.data(), tile.size(), 100, -5, 4));
}

} // namespace
