/*
 * Encodes small pictures with writeTiff, decodes them with decodeTiff and checks the result across
 * sample formats, planes, tiles and compressions. deepSky fills the samples in pixel order, and a
 * test sets the layout afterwards but before writing, so what it expects does not depend on the
 * layout. Deep pictures are judged by where the mark lands and how dark the sky stays, those of 8
 * bits and less by exact pixels. The error tests feed in foreign, oversized or cut data and check
 * the message or the rows that are left.
 */
#include "deeptestutil.h"
#include "formatfixtures.h"
#include "imagetestutil.h"
#include "imageio/imageloader.h"
#include "support/namedcase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

namespace {

// Neither side is a multiple of the 16-pixel tiles some cases use. 40 x 21 needs 3 x 2 tiles, with
// 8 columns used in the last one across and 5 rows in the last one down, so the unused part of
// edge tiles has to be dropped.
constexpr std::uint32_t kWidth = 40;
constexpr std::uint32_t kHeight = 21;

// A deep sky with a mark at (x, y) in every colour sample; extra samples
// (alpha) vary wildly and must not matter.
TiffPicture deepSky(std::uint16_t photometric, std::uint16_t samples, std::uint16_t bits,
                    std::uint16_t format, int x, int y)
{
    TiffPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.photometric = photometric;
    picture.samplesPerPixel = samples;
    picture.bitsPerSample = bits;
    picture.sampleFormat = format;
    const int colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    // samples must be at least colours, since a negative difference would wrap round in the
    // unsigned type.
    picture.extraSamples = std::uint16_t(samples - colours);
    const bool floating = format == SAMPLEFORMAT_IEEEFP;
    // Floating-point samples have no fixed range. A sky of 0.02 with a mark of 7.5 makes the
    // reader take its range from the data.
    const double level = floating ? 0.02 : 3000;
    // A signed 16-bit sample ends at 32767, so 60000 would not fit and the signed mark is 30000.
    const double mark = floating ? 7.5 : (format == SAMPLEFORMAT_INT ? 30000 : 60000);
    // The noise goes with the level: 100 for 3000, about 0.0007 for 0.02.
    picture.samples = noisySky(std::size_t(kWidth) * kHeight * samples, level, level / 30);
    // Extra samples come after the colours of their pixel. They can exceed the mark, with up to 96
    // against 7.5 or up to 65535 against 60000, so one that leaked into the colours or the stretch
    // would show. The integer values need an unsigned 16-bit format.
    for (std::size_t i = 0; i < picture.samples.size(); ++i)
        if (int(i % samples) >= colours)
            picture.samples[i] = floating ? double(i % 97) : double(i * 7919 % 65536);
    // In a grey picture (29, 13) is sample 13 * 40 + 29 = 549; in RGB it is samples 1647 to 1649.
    for (int c = 0; c < colours; ++c)
        picture.samples[(std::size_t(y) * kWidth + std::size_t(x)) * samples + std::size_t(c)] = mark;
    return picture;
}

// The order has to match the braces in the case list. The fields are all plain numbers, so two
// swapped values would still compile.
struct DeepCase : NamedCase
{
    std::uint16_t photometric;
    std::uint16_t samples;
    std::uint16_t bits;
    std::uint16_t format;
    std::uint16_t planar;
    // 16 in the tiled cases, 0 in the others.
    std::uint32_t tileSize;
    std::uint16_t compression;
};

class TiffDeepTest : public testing::TestWithParam<DeepCase>
{
};

TEST_P(TiffDeepTest, StretchedWithTheMarkWhite)
{
    const DeepCase &c = GetParam();
    TiffPicture picture = deepSky(c.photometric, c.samples, c.bits, c.format, 29, 13);
    // These settings change how the file is laid out and not what the picture shows, so the checks
    // below are the same for each case.
    picture.planar = c.planar;
    picture.tileSize = c.tileSize;
    picture.compression = c.compression;
    const Bytes bytes = writeTiff(picture);
    const QImage image = decodeTiff(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    // With 16-pixel tiles this point is in the second tile across, at column 13 inside it. Tiles
    // put in the wrong place would move the mark.
    EXPECT_EQ(brightestPixel(image), QPoint(29, 13));
    EXPECT_EQ(brightestCount(image), 1);
    EXPECT_EQ(image.pixel(29, 13), qRgb(255, 255, 255));
    // The same bounds serve integer and floating-point skies, although their levels differ by a
    // factor of 150000.
    EXPECT_GE(medianLevel(image), 20);
    EXPECT_LE(medianLevel(image), 60);
    if (c.photometric != PHOTOMETRIC_RGB) {
        EXPECT_TRUE(isGrey(image.pixel(5, 5)));
    }
}

constexpr std::uint16_t kGrey = PHOTOMETRIC_MINISBLACK;
constexpr std::uint16_t kRgb = PHOTOMETRIC_RGB;
constexpr std::uint16_t kUint = SAMPLEFORMAT_UINT;
constexpr std::uint16_t kFloat = SAMPLEFORMAT_IEEEFP;
constexpr std::uint16_t kContig = PLANARCONFIG_CONTIG;
constexpr std::uint16_t kPlanes = PLANARCONFIG_SEPARATE;
constexpr std::uint16_t kNone = COMPRESSION_NONE;

INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffDeepTest,
    testing::Values(DeepCase{"Grey16", kGrey, 1, 16, kUint, kContig, 0, kNone},
                    DeepCase{"SignedGrey16", kGrey, 1, 16, SAMPLEFORMAT_INT, kContig, 0, kNone},
                    DeepCase{"GreyAlpha16", kGrey, 2, 16, kUint, kContig, 0, kNone},
                    DeepCase{"Rgb16", kRgb, 3, 16, kUint, kContig, 0, kNone},
                    DeepCase{"Rgba16", kRgb, 4, 16, kUint, kContig, 0, kNone},
                    DeepCase{"Rgb16Planes", kRgb, 3, 16, kUint, kPlanes, 0, kNone},
                    DeepCase{"Grey16Tiles", kGrey, 1, 16, kUint, kContig, 16, kNone},
                    DeepCase{"Rgb16TilesPlanes", kRgb, 3, 16, kUint, kPlanes, 16, kNone},
                    DeepCase{"Grey16Lzw", kGrey, 1, 16, kUint, kContig, 0, COMPRESSION_LZW},
                    DeepCase{"Rgb16Deflate", kRgb, 3, 16, kUint, kContig, 0, COMPRESSION_ADOBE_DEFLATE},
                    DeepCase{"GreyFloat", kGrey, 1, 32, kFloat, kContig, 0, kNone},
                    DeepCase{"RgbFloat", kRgb, 3, 32, kFloat, kContig, 0, kNone},
                    DeepCase{"GreyDouble", kGrey, 1, 64, kFloat, kContig, 0, kNone},
                    DeepCase{"GreyFloatTilesLzw", kGrey, 1, 32, kFloat, kContig, 16, COMPRESSION_LZW}),
    caseName);

TEST(TiffDeep, MinIsWhiteTurnsTheMarkBlack)
{
    TiffPicture picture = deepSky(PHOTOMETRIC_MINISWHITE, 1, 16, kUint, 3, 3);
    const Bytes bytes = writeTiff(picture);
    const QImage image = decodeTiff(bytes.data(), bytes.size());
    // In this photometric type 0 stands for white, so the highest sample has to come out darkest.
    // The inversion must reach deep samples too, not just those shown as they are.
    EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 0));
}

TEST(TiffDeep, NaNIsBlack)
{
    TiffPicture picture = deepSky(kGrey, 1, 32, kFloat, 3, 3);
    // Sample 208, which is (8, 5). NaN compares false with every number and can upset a sort or a
    // search for the range. The mark staying brightest shows that the other pixels are still
    // stretched properly.
    picture.samples[5 * kWidth + 8] = std::numeric_limits<double>::quiet_NaN();
    const Bytes bytes = writeTiff(picture);
    const QImage image = decodeTiff(bytes.data(), bytes.size());
    EXPECT_EQ(image.pixel(8, 5), qRgb(0, 0, 0));
    EXPECT_EQ(brightestPixel(image), QPoint(3, 3));
}

struct PlainCase : NamedCase
{
    std::uint16_t photometric;
    std::uint16_t samples;
    std::uint16_t bits;
    std::uint16_t planar;
    std::uint32_t tileSize;
};

class TiffPlainTest : public testing::TestWithParam<PlainCase>
{
};

// 8 bits and less are shown as they are, extra samples left out.
TEST_P(TiffPlainTest, PixelsAreTheFilesOwn)
{
    const PlainCase &c = GetParam();
    TiffPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.photometric = c.photometric;
    picture.samplesPerPixel = c.samples;
    picture.bitsPerSample = c.bits;
    picture.planar = c.planar;
    picture.tileSize = c.tileSize;
    const int colours = c.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    picture.extraSamples = std::uint16_t(c.samples - colours);
    // Highest sample value: 1, 15 or 255 at the depths used here. It is also the last palette
    // index.
    const unsigned top = (1u << c.bits) - 1;
    // Entries are packed as 0xRRGGBB, 256 of them at 8 bits and 16 at 4 bits.
    if (c.photometric == PHOTOMETRIC_PALETTE)
        for (unsigned i = 0; i <= top; ++i)
            picture.palette.push_back((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i * 13 % 256));
    Pixels expected(kHeight, std::vector<unsigned>(kWidth));
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            unsigned v[4];
            for (unsigned s = 0; s < c.samples; ++s) {
                // The value changes with x, y and sample, so swapped axes or channels show up. At
                // (1, 0) the first sample is 23 at 8 bits and 7 at 4 bits.
                v[s] = (x * 23 + y * 41 + s * 67) % (top + 1);
                picture.samples.push_back(v[s]);
            }
            // 255, 17 or 1 for 1, 4 or 8 bits, so the highest sample comes out as exactly 255.
            const unsigned scale = 255 / top;
            switch (c.photometric) {
            case PHOTOMETRIC_PALETTE:
                expected[y][x] = picture.palette[v[0]];
                break;
            case PHOTOMETRIC_RGB:
                // A fourth sample goes into the file but has no part in the expected colour.
                expected[y][x] = v[0] << 16 | v[1] << 8 | v[2];
                break;
            case PHOTOMETRIC_MINISWHITE:
                // Inverted after scaling: sample 23 at 8 bits gives 255 - 23 = 232, so 0xe8e8e8.
                expected[y][x] = 0x010101u * (255 - v[0] * scale);
                break;
            default:
                expected[y][x] = 0x010101u * (v[0] * scale);
                break;
            }
        }
    const Bytes bytes = writeTiff(picture);
    const QImage image = decodeTiff(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(pixelsOf(image), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffPlainTest,
                         testing::Values(PlainCase{"Grey8", kGrey, 1, 8, kContig, 0},
                                         PlainCase{"Grey4", kGrey, 1, 4, kContig, 0},
                                         PlainCase{"Grey1", kGrey, 1, 1, kContig, 0},
                                         PlainCase{"MinIsWhite8", PHOTOMETRIC_MINISWHITE, 1, 8, kContig, 0},
                                         PlainCase{"GreyAlpha8", kGrey, 2, 8, kContig, 0},
                                         PlainCase{"Rgb8", kRgb, 3, 8, kContig, 0},
                                         PlainCase{"Rgba8", kRgb, 4, 8, kContig, 0},
                                         PlainCase{"Rgb8Planes", kRgb, 3, 8, kPlanes, 0},
                                         PlainCase{"Rgb8Tiles", kRgb, 3, 8, kContig, 16},
                                         PlainCase{"Palette8", PHOTOMETRIC_PALETTE, 1, 8, kContig, 0},
                                         PlainCase{"Palette4Tiles", PHOTOMETRIC_PALETTE, 1, 4, kContig, 16}),
                         caseName);

// Kinds of our own readers leave to libtiff's RGBA interface.
TEST(TiffOther, CmykGoesThroughRgba)
{
    TiffPicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.photometric = PHOTOMETRIC_SEPARATED;
    picture.samplesPerPixel = 4;
    // Four inks a pixel, in the order cyan, magenta, yellow, black, with 255 as full ink. Cyan
    // alone takes away red and leaves (0, 255, 255); magenta and yellow together leave (255, 0,
    // 0).
    picture.samples = {0, 0, 0, 0,   0, 0, 0, 255, 255, 0, 0,   0, 0, 255, 255, 0,
                       0, 0, 0, 128, 0, 0, 0, 0,   0,   0, 255, 0, 0, 0,   0,   0};
    const Bytes bytes = writeTiff(picture);
    const QImage image = decodeTiff(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 255, 255));
    EXPECT_EQ(image.pixel(3, 0), qRgb(255, 0, 0));
    // This yellow is in the lower row with cyan right above it. libtiff's RGBA interface counts
    // rows from the bottom by default, so a picture left upside down would fail here.
    EXPECT_EQ(image.pixel(2, 1), qRgb(255, 255, 0));
}

TEST(TiffFile, LoadsFromDiskAsFromMemory)
{
    const Bytes bytes = writeTiff(deepSky(kRgb, 3, 16, kUint, 3, 4));
    QTemporaryDir dir;
    const QString path = dir.filePath("sky.tif");
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(loadSkyImage(path), decodeTiff(bytes.data(), bytes.size()));
}

TEST(TiffStretch, ConstantPictureIsBlack)
{
    TiffPicture picture = deepSky(kGrey, 1, 32, kFloat, 0, 0);
    // Also overwrites the mark deepSky has set, which leaves no range to stretch.
    picture.samples.assign(picture.samples.size(), 0.25);
    const Bytes bytes = writeTiff(picture);
    const QImage image = decodeTiff(bytes.data(), bytes.size());
    EXPECT_EQ(brightness(image.pixel(brightestPixel(image))), 0);
}

// Errors --------------------------------------------------------------------

std::string tiffError(const Bytes &bytes, qint64 maxBytes = -1)
{
    return errorText([&] { decodeTiff(bytes.data(), bytes.size(), maxBytes); });
}

TEST(TiffErrors, NotTiff)
{
    EXPECT_EQ(tiffError(Bytes{}), "TIFF error: Cannot read TIFF header");
    // A JPEG starts with the bytes ff d8. Read as a little-endian 16-bit number they are 0xd8ff,
    // or 55551.
    EXPECT_EQ(tiffError(writeJpeg(testPattern(8, 8), JpegKind::Baseline444)),
              "TIFF error: Not a TIFF or MDI file, bad magic number 55551 (0xd8ff)");
}

TEST(TiffErrors, HeaderBombIsTooLargeAtOnce)
{
    // The size alone has to be enough for the refusal, before memory is taken for 3.6 billion
    // pixels.
    EXPECT_EQ(tiffError(tiffHeaderOnly(60000, 60000)), "Image too large (60000 x 60000 pixels)");
}

TEST(TiffErrors, SourceSamplesCountAgainstTheLimit)
{
    // Floating-point RGB: 4 display bytes and 12 source bytes a pixel.
    const Bytes bytes = writeTiff(deepSky(kRgb, 3, 32, kFloat, 1, 1));
    // For 840 pixels, 9240 bytes cover the 3360 for display but not the 10080 of source samples.
    // Exactly 10080 is accepted below, so the limit is inclusive and the two amounts are not added
    // up.
    EXPECT_EQ(tiffError(bytes, qint64(kWidth) * kHeight * 11), "Image too large (40 x 21 pixels)");
    EXPECT_NO_THROW(decodeTiff(bytes.data(), bytes.size(), qint64(kWidth) * kHeight * 12));
}

TEST(TiffErrors, UnsupportedSampleSize)
{
    // 32 bits a sample are read when they are floating point, as the deep cases show. As unsigned
    // integers they end in this error.
    TiffPicture picture = deepSky(kGrey, 1, 32, kUint, 1, 1);
    const Bytes bytes = writeTiff(picture);
    EXPECT_EQ(tiffError(bytes), "TIFF error: Sorry, can not handle images with 32-bit samples");
}

TEST(TiffErrors, NoDataAtAll)
{
    // A picture this small stays below the size limit, so decoding goes on and fails for want of
    // data. Only the start of the message is fixed.
    EXPECT_EQ(tiffError(tiffHeaderOnly(100, 100)).rfind("TIFF error: ", 0), 0u)
        << tiffError(tiffHeaderOnly(100, 100));
}

// Rows the file holds are shown, the rest is black.
TEST(TiffErrors, DataCutShortShowsWhatIsThere)
{
    const std::vector<double> sky = noisySky(300 * 40, 3000, 100);
    Bytes pixels;
    for (std::size_t i = 0; i < sky.size(); ++i) {
        const unsigned v = i == 5 * 300 + 100 ? 60000 : unsigned(sky[i]);
        // Low byte first: 60000 is 0xea60 and goes in as 60, then ea.
        pixels.push_back(static_cast<unsigned char>(v));
        pixels.push_back(static_cast<unsigned char>(v >> 8));
    }
    // Uncompressed rows in strips of 4 make it possible to cut at an exact byte. The cut below
    // counts from the end of the file, so it relies on the pixels standing last.
    const Bytes full = handMadeTiff(300, 40, 4, pixels);
    // The whole file has to be readable first, or the checks on the cut one would prove nothing.
    ASSERT_EQ(pixelsOf(decodeTiff(full.data(), full.size())).size(), 40u);
    // Rows 0 to 20 and a part of row 21.
    const Bytes cut(full.begin(), full.end() - std::ptrdiff_t(600 * 19 - 100));
    // A row is 600 bytes. Of 24000 pixel bytes 11300 are gone, and the 12700 left are 21 rows and
    // 100 bytes.
    const QImage image = decodeTiff(cut.data(), cut.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(brightestPixel(image), QPoint(100, 5));
    // Rows 16 to 19 are the last whole strip. Row 20 opens the next one, so it is lost although
    // its own bytes are still in the file.
    EXPECT_NE(image.pixel(10, 19), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(10, 20), qRgb(0, 0, 0)); // its strip is incomplete
    EXPECT_EQ(image.pixel(10, 39), qRgb(0, 0, 0));

    QTemporaryDir dir;
    const QString path = dir.filePath("cut.tiff");
    ASSERT_TRUE(writeFile(path, cut));
    // Reading from disk has to tolerate the cut in the same way as reading from memory.
    EXPECT_EQ(loadSkyImage(path), image);
}

} // namespace
