/*
 * Encodes small pictures with writePng, decodes them from memory or from disk and checks the
 * QImage that comes back. Pictures of 16 bits a sample are judged by their stretch: the mark has
 * to turn white while the sky stays dark. Those of 8 bits and less have to come back pixel for
 * pixel. Samples lie interleaved, row by row from the top, and the index arithmetic relies on
 * that. The error tests damage or cut the encoded bytes and compare either the message or the part
 * of the picture that survives.
 */
#include "deeptestutil.h"
#include "formatfixtures.h"
#include "imagetestutil.h"
#include "imageio/imageloader.h"
#include "support/namedcase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

namespace {

// A row of 11 pixels does not fill whole bytes at low depths: at 1 bit it takes 2 bytes, 5 bits of
// which are padding. A reader that took padding for pixels would fail the exact comparison in
// Png8Test.
constexpr int kWidth = 11;
constexpr int kHeight = 6;

// Samples per pixel as stored in the file. Grey and palette types share the default, since a
// palette pixel is one index and not three colours.
int channelsOf(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// A 16-bit sky around 3000 with one mark at (x, y) in every colour
// channel; alpha, where there is one, varies wildly and must not matter.
PngPicture deepSky(int colourType, int x, int y, bool interlaced = false)
{
    PngPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.colourType = colourType;
    picture.bitDepth = 16;
    picture.interlaced = interlaced;
    const int channels = channelsOf(colourType);
    const std::vector<double> sky = noisySky(std::size_t(kWidth * kHeight * channels), 3000, 100);
    for (std::size_t i = 0; i < sky.size(); ++i) {
        // Alpha is the last sample of its pixel, so with 4 channels it falls on i = 3, 7, 11 and
        // so on.
        const bool alpha
            = (colourType & PNG_COLOR_MASK_ALPHA) && int(i % std::size_t(channels)) == channels - 1;
        picture.samples.push_back(alpha ? unsigned(i * 7919 % 65536) : unsigned(sky[i]));
    }
    const int colours = (colourType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
    // Starts at the pixel's first sample and stops before alpha. For (7, 2) in RGB, (2 * 11 + 7) *
    // 3 = 87, so samples 87 to 89 are set.
    for (int c = 0; c < colours; ++c)
        picture.samples[std::size_t((y * kWidth + x) * channels + c)] = 60000;
    return picture;
}

// Aggregate initialisation fills the NamedCase part first, so the name leads in the case list and
// these fields follow in the order declared here.
struct DeepCase : NamedCase
{
    int colourType;
    bool interlaced;
};

class Png16Test : public testing::TestWithParam<DeepCase>
{
};

TEST_P(Png16Test, StretchedWithTheMarkWhite)
{
    const DeepCase &c = GetParam();
    const Bytes bytes = writePng(deepSky(c.colourType, 7, 2, c.interlaced));
    const QImage image = decodePng(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    // The checks below read fixed positions, so a wrong size ends the test here.
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(brightestPixel(image), QPoint(7, 2));
    EXPECT_EQ(brightestCount(image), 1);
    EXPECT_EQ(image.pixel(7, 2), qRgb(255, 255, 255));
    // The median stands for the sky: 20 to 60 means lifted clear of black but still dark.
    EXPECT_GE(medianLevel(image), 20);
    EXPECT_LE(medianLevel(image), 60);
    if (!(c.colourType & PNG_COLOR_MASK_COLOR)) {
        EXPECT_TRUE(isGrey(image.pixel(3, 3)));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Png16Test,
                         testing::Values(DeepCase{"Grey", PNG_COLOR_TYPE_GRAY, false},
                                         DeepCase{"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, false},
                                         DeepCase{"Rgb", PNG_COLOR_TYPE_RGB, false},
                                         DeepCase{"RgbAlpha", PNG_COLOR_TYPE_RGB_ALPHA, false},
                                         DeepCase{"GreyInterlaced", PNG_COLOR_TYPE_GRAY, true},
                                         DeepCase{"RgbInterlaced", PNG_COLOR_TYPE_RGB, true}),
                         caseName);

TEST(Png16, ColourChannelsKeepTheirOwnMarks)
{
    PngPicture picture = deepSky(PNG_COLOR_TYPE_RGB, 0, 0);
    // deepSky has put a mark at (0, 0). It goes back to the sky level, or it would compete with
    // the two marks set below.
    picture.samples[0] = 3000;
    picture.samples[1] = 3000;
    picture.samples[2] = 3000;
    picture.samples[std::size_t((1 * kWidth + 2) * 3 + 0)] = 50000; // red at (2, 1)
    picture.samples[std::size_t((4 * kWidth + 9) * 3 + 2)] = 50000; // blue at (9, 4)
    const Bytes bytes = writePng(picture);
    const QImage image = decodePng(bytes.data(), bytes.size());
    // Both marks have the same value and each is the highest in its channel, so each must reach
    // 255 while the other channel holds only sky there. A reader that swapped red and blue would
    // fail all four checks.
    EXPECT_EQ(qRed(image.pixel(2, 1)), 255);
    EXPECT_LT(qBlue(image.pixel(2, 1)), 100);
    EXPECT_EQ(qBlue(image.pixel(9, 4)), 255);
    EXPECT_LT(qRed(image.pixel(9, 4)), 100);
}

struct PlainCase : NamedCase
{
    int colourType;
    int bitDepth;
    bool interlaced;
};

class Png8Test : public testing::TestWithParam<PlainCase>
{
};

// 8 bits and less are shown as they are: every pixel's colour is the
// file's, alpha and transparency left out.
TEST_P(Png8Test, PixelsAreTheFilesOwn)
{
    const PlainCase &c = GetParam();
    PngPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.colourType = c.colourType;
    picture.bitDepth = c.bitDepth;
    picture.interlaced = c.interlaced;
    // Highest sample value at this depth: 1, 3, 15 or 255 in the cases below.
    const unsigned top = (1u << c.bitDepth) - 1;
    // One entry for each index the depth can hold, packed as 0xRRGGBB. Entry 1 is (37, 91, 242),
    // so 0x255bf2.
    if (c.colourType == PNG_COLOR_TYPE_PALETTE)
        for (unsigned i = 0; i <= top; ++i)
            picture.palette.push_back((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i * 13 % 256));
    const int channels = channelsOf(c.colourType);
    Pixels expected(kHeight, std::vector<unsigned>(kWidth));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Only the first channels values get set, so the branches below must not read further
            // than their colour type allows.
            unsigned v[4];
            for (int ch = 0; ch < channels; ++ch) {
                v[ch] = unsigned(x * 23 + y * 41 + ch * 67) % (top + 1);
                picture.samples.push_back(v[ch]);
            }
            // Brings low depths up to 0 to 255, and the division is exact for each depth used. At
            // 4 bits the scale is 17, so the sample at (1, 0), 23 % 16 = 7, is expected as 119.
            const unsigned scale = 255 / top;
            // Palette has to be asked for first. Its type also carries the colour bit, so the next
            // branch would take it and read v[1] and v[2], which are not set for a palette pixel.
            if (c.colourType == PNG_COLOR_TYPE_PALETTE)
                expected[y][x] = picture.palette[v[0]];
            else if (c.colourType & PNG_COLOR_MASK_COLOR)
                expected[y][x] = v[0] << 16 | v[1] << 8 | v[2];
            else
                expected[y][x] = 0x010101u * (v[0] * scale);
        }
    const Bytes bytes = writePng(picture);
    const QImage image = decodePng(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(pixelsOf(image), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Png8Test,
                         testing::Values(PlainCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8, false},
                                         PlainCase{"Grey4", PNG_COLOR_TYPE_GRAY, 4, false},
                                         PlainCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1, false},
                                         PlainCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
                                         PlainCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, false},
                                         PlainCase{"RgbAlpha8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
                                         PlainCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
                                         PlainCase{"Palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
                                         PlainCase{"Rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, true},
                                         PlainCase{"Palette4Interlaced", PNG_COLOR_TYPE_PALETTE, 4, true}),
                         caseName);

TEST(PngFile, LoadsFromDiskAsFromMemory)
{
    const Bytes bytes = writePng(deepSky(PNG_COLOR_TYPE_RGB, 3, 4));
    QTemporaryDir dir;
    const QString path = dir.filePath("sky.png");
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(loadSkyImage(path), decodePng(bytes.data(), bytes.size()));
}

TEST(PngStretch, ConstantPictureIsBlack)
{
    PngPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.colourType = PNG_COLOR_TYPE_GRAY;
    picture.bitDepth = 16;
    // Lowest and highest sample are equal, so there is no range to stretch. The level is far from
    // 0, so black cannot come from merely scaling the samples down.
    picture.samples.assign(kWidth * kHeight, 40000);
    const Bytes bytes = writePng(picture);
    const QImage image = decodePng(bytes.data(), bytes.size());
    // If even the brightest pixel is black, the whole picture is.
    EXPECT_EQ(brightness(image.pixel(brightestPixel(image))), 0);
}

// Errors --------------------------------------------------------------------

std::string pngError(const Bytes &bytes, qint64 maxBytes = -1)
{
    return errorText([&] { decodePng(bytes.data(), bytes.size(), maxBytes); });
}

TEST(PngErrors, NotPng)
{
    // Too few bytes for a signature count as a file that ends early. The JPEG below is long enough
    // to be read and is refused for what it holds.
    EXPECT_EQ(pngError(Bytes{}), "PNG error: the file ends early");
    EXPECT_EQ(pngError(writeJpeg(testPattern(8, 8), JpegKind::Baseline444)), "PNG error: Not a PNG file");
}

TEST(PngErrors, HeaderBombIsTooLargeAtOnce)
{
    // The header promises 3.6 billion pixels, so the size has to be refused from the header alone,
    // before memory is taken for them.
    EXPECT_EQ(pngError(pngHeaderOnly(60000, 60000)), "Image too large (60000 x 60000 pixels)");
}

TEST(PngErrors, SourceSamplesCountAgainstTheLimit)
{
    // 16-bit RGB: 4 display bytes and 6 source bytes a pixel.
    const Bytes bytes = writePng(deepSky(PNG_COLOR_TYPE_RGB, 1, 1));
    // For 66 pixels, 330 bytes cover the 264 for display but not the 396 of source samples.
    // Exactly 396 is accepted below, so the limit is inclusive and the two amounts are not added
    // up.
    EXPECT_EQ(pngError(bytes, kWidth * kHeight * 5), "Image too large (11 x 6 pixels)");
    EXPECT_NO_THROW(decodePng(bytes.data(), bytes.size(), kWidth * kHeight * 6));
}

TEST(PngErrors, HeaderCutShort)
{
    Bytes bytes = writePng(deepSky(PNG_COLOR_TYPE_GRAY, 1, 1));
    // The signature takes 8 bytes, the chunk's length and type 8 more and the width 4, so the file
    // ends inside IHDR.
    bytes.resize(20);
    EXPECT_EQ(pngError(bytes), "PNG error: the file ends early");
}

TEST(PngErrors, CorruptHeaderIsLibpngsError)
{
    Bytes bytes = writePng(deepSky(PNG_COLOR_TYPE_GRAY, 1, 1));
    bytes[16] = 0x7f; // the width's high byte, and the CRC no longer fits
    // The width now reads as more than 2 billion, yet the CRC error is reported and not the size.
    EXPECT_EQ(pngError(bytes), "PNG error: IHDR: CRC error");
}

TEST(PngErrors, UnsupportedBitDepth)
{
    Bytes bytes = writePng(deepSky(PNG_COLOR_TYPE_GRAY, 1, 1));
    bytes[24] = 12; // bit depth, then mend the CRC of IHDR
    // The CRC covers the chunk's type and its 13 data bytes, 17 in all from offset 12, and follows
    // them at offset 29, high byte first. Left as it was, it would bring up the CRC error before
    // the bit depth is judged.
    const uLong crc = crc32(0, bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + std::size_t(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    EXPECT_EQ(pngError(bytes), "PNG error: Invalid IHDR data");
}

// Rows the file holds are shown, the rest is black.
TEST(PngErrors, DataCutShortShowsWhatIsThere)
{
    PngPicture picture;
    picture.width = 300;
    picture.height = 40;
    picture.colourType = PNG_COLOR_TYPE_GRAY;
    picture.bitDepth = 16;
    const std::vector<double> sky = noisySky(300 * 40, 3000, 100);
    for (double v : sky)
        picture.samples.push_back(unsigned(v));
    // Sample 1600, which is (100, 5), near enough to the top to survive the cut.
    picture.samples[5 * 300 + 100] = 60000;
    const Bytes full = writePng(picture);
    // The pixels are compressed, so half the bytes do not end at a known row. The checks therefore
    // keep to the top rows and the very last one.
    const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(full.size() / 2));
    const QImage image = decodePng(cut.data(), cut.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(brightestPixel(image), QPoint(100, 5));
    EXPECT_EQ(image.pixel(10, 39), qRgb(0, 0, 0));
    EXPECT_NE(image.pixel(10, 0), qRgb(0, 0, 0));

    QTemporaryDir dir;
    const QString path = dir.filePath("cut.png");
    ASSERT_TRUE(writeFile(path, cut));
    EXPECT_EQ(loadSkyImage(path), image);
}

TEST(PngErrors, InterlacedDeepCutShortIsAnError)
{
    PngPicture picture = deepSky(PNG_COLOR_TYPE_GRAY, 1, 1, true);
    const Bytes full = writePng(picture);
    // IEND takes the last 12 bytes, so 40 reach into the chunk before it. Interlacing spreads the
    // rows over several passes, so a cut does not simply leave whole rows from the top as in the
    // test above.
    const Bytes cut(full.begin(), full.end() - 40);
    // rfind with position 0 can match only at the start, so the prefix is required and the rest of
    // the message is left open.
    EXPECT_EQ(pngError(cut).rfind("PNG error: ", 0), 0u) << pngError(cut);
}

} // namespace
