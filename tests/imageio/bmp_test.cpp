// The bitmap reader: every pixel format, broken files and their texts, short data, bombs.
#include "imagefixtures.h"
#include "imagetestutil.h"
#include "imageio/imageloader.h"

#include "support/namedcase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr unsigned red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, white = 0xffffff, navy = 0x123456,
                   black = 0x000000;

const std::vector<std::uint32_t> fivePalette = {red, green, blue, white, navy};

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct BmpCase : NamedCase
{
    BmpLayout layout;
    Pixels expected; // from the top row down
    bool qtAgrees; // Qt's own reader gives the same picture
};

BmpLayout pal8()
{
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    s.bitCount = 8;
    s.colorsUsed = 5;
    s.palette = fivePalette;
    s.pixels = cat({padRow({0, 1, 2}), padRow({3, 4, 0})});
    return s;
}

BmpLayout rgb24(std::int32_t height)
{
    BmpLayout s;
    s.width = 3;
    s.height = height;
    s.bitCount = 24;
    s.pixels = cat(
        {padRow({0, 0, 255, 0, 255, 0, 255, 0, 0}), padRow({255, 255, 255, 0x56, 0x34, 0x12, 0, 0, 0})});
    return s;
}

BmpLayout rgb32()
{
    BmpLayout s;
    s.width = 2;
    s.height = 2;
    s.bitCount = 32;
    s.pixels = {0, 0, 255, 0x00, 0, 255, 0, 0x7f, 255, 0, 0, 0x80, 0x56, 0x34, 0x12, 0xff};
    return s;
}

BmpLayout bitfields32(std::uint32_t headerSize)
{
    BmpLayout s;
    s.headerSize = headerSize;
    s.width = 2;
    s.height = 1;
    s.bitCount = 32;
    s.compression = 3;
    s.masks = {0x000000ff, 0x0000ff00, 0x00ff0000}; // bytes R, G, B, X
    s.pixels = {0x12, 0x34, 0x56, 0, 255, 0, 0, 0};
    return s;
}

BmpLayout rgb16()
{
    BmpLayout s;
    s.width = 4;
    s.height = 1;
    s.bitCount = 16;
    s.pixels = {0x00, 0x7c, 0xe0, 0x03, 0x1f, 0x00, 0x21, 0x04};
    return s;
}

BmpLayout bitfields565()
{
    BmpLayout s;
    s.width = 3;
    s.height = 1;
    s.bitCount = 16;
    s.compression = 3;
    s.masks = {0xf800, 0x07e0, 0x001f};
    s.pixels = padRow({0x00, 0xf8, 0xe0, 0x07, 0x41, 0x08}); // red, green, (8,8,8)
    return s;
}

BmpLayout pal1()
{
    BmpLayout s;
    s.width = 10;
    s.height = 1;
    s.bitCount = 1;
    s.palette = {navy, white};
    s.pixels = padRow({0b10110000, 0b01000000});
    return s;
}

BmpLayout pal4()
{
    BmpLayout s;
    s.width = 3;
    s.height = 1;
    s.bitCount = 4;
    s.colorsUsed = 5;
    s.palette = fivePalette;
    s.pixels = padRow({0x42, 0x30});
    return s;
}

BmpLayout core24()
{
    BmpLayout s = rgb24(2);
    s.headerSize = 12;
    return s;
}

BmpLayout core8()
{
    BmpLayout s;
    s.headerSize = 12;
    s.width = 3;
    s.height = 1;
    s.bitCount = 8;
    s.palette.assign(256, 0);
    s.palette[0] = red;
    s.palette[7] = navy;
    s.palette[255] = white;
    s.pixels = padRow({7, 255, 0});
    return s;
}

BmpLayout rle8()
{
    BmpLayout s;
    s.width = 4;
    s.height = 3;
    s.bitCount = 8;
    s.compression = 1;
    s.colorsUsed = 5;
    s.palette = fivePalette;
    s.pixels = {3, 1, 0, 0, // bottom: green x3, end of line
                0, 3, 2, 3, 4, 0, 0, 0, // middle: three literal pixels, pad, end of line
                0, 2, 1, 0, 2, 4, 0, 1}; // top: move right 1, navy x2, end of bitmap
    return s;
}

BmpLayout rle4()
{
    BmpLayout s;
    s.width = 5;
    s.height = 2;
    s.bitCount = 4;
    s.compression = 2;
    s.colorsUsed = 5;
    s.palette = fivePalette;
    s.pixels = {5, 0x12, 0,    0, // bottom: 1 2 1 2 1
                0, 3,    0x34, 0x00, // top: literal 3 4 0
                0, 1};
    return s;
}

BmpLayout palIndexBeyondTable()
{
    BmpLayout s = pal8();
    s.pixels = cat({padRow({7, 1, 2}), padRow({3, 4, 200})});
    return s;
}

BmpLayout gapBeforePixels()
{
    BmpLayout s = rgb24(2);
    s.pixelOffset = 14 + 40 + 6;
    s.pixels.insert(s.pixels.begin(), {9, 9, 9, 9, 9, 9});
    return s;
}

class BmpVariantTest : public testing::TestWithParam<BmpCase>
{
};

TEST_P(BmpVariantTest, DecodesToExpectedPixels)
{
    const BmpCase &c = GetParam();
    const Bytes bytes = makeBmp(c.layout);
    const QImage image = decodeBmp(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(pixelsOf(image), c.expected);
    if (c.qtAgrees) {
        const QImage qt
            = QImage::fromData(bytes.data(), int(bytes.size()), "BMP").convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(pixelsOf(qt), c.expected) << "Qt's reader";
    }
}

TEST_P(BmpVariantTest, LoadsFromFileAsFromMemory)
{
    const BmpCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("sky.bmp");
    ASSERT_TRUE(writeFile(path, makeBmp(c.layout)));
    EXPECT_EQ(pixelsOf(loadSkyImage(path)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, BmpVariantTest,
    testing::Values(
        BmpCase{"Palette8", pal8(), {{white, navy, red}, {red, green, blue}}, true},
        BmpCase{"Palette8IndexBeyondTable",
                palIndexBeyondTable(),
                {{white, navy, black}, {black, green, blue}},
                false},
        BmpCase{"Rgb24BottomUp", rgb24(2), {{white, navy, black}, {red, green, blue}}, true},
        BmpCase{"Rgb24TopDown", rgb24(-2), {{red, green, blue}, {white, navy, black}}, true},
        BmpCase{"Rgb32IgnoresFourthByte", rgb32(), {{blue, navy}, {red, green}}, true},
        BmpCase{"Bitfields32V5", bitfields32(124), {{navy, red}}, false},
        BmpCase{"Bitfields32V4", bitfields32(108), {{navy, red}}, false},
        BmpCase{"Bitfields32MasksAfterHeader", bitfields32(40), {{navy, red}}, false},
        BmpCase{"Rgb16Default555", rgb16(), {{red, green, blue, 0x080808}}, false},
        BmpCase{"Bitfields16Rgb565", bitfields565(), {{red, green, 0x080808}}, false},
        BmpCase{"Palette1", pal1(), {{white, navy, white, white, navy, navy, navy, navy, navy, white}}, true},
        BmpCase{"Palette4", pal4(), {{navy, blue, white}}, true},
        BmpCase{"Core24", core24(), {{white, navy, black}, {red, green, blue}}, true},
        BmpCase{"Core8", core8(), {{navy, white, red}}, true},
        BmpCase{"Rle8",
                rle8(),
                {{black, navy, navy, black}, {blue, white, navy, black}, {green, green, green, black}},
                false},
        BmpCase{"Rle4", rle4(), {{white, navy, red, black, black}, {green, blue, green, blue, green}}, false},
        BmpCase{"PixelOffsetSkipsGap", gapBeforePixels(), {{white, navy, black}, {red, green, blue}}, true}),
    caseName);

// Broken bitmaps and the text each one gives.
struct BrokenCase : NamedCase
{
    Bytes bytes;
    std::string error;
};

Bytes withSpec(const std::function<void(BmpLayout &)> &change, BmpLayout s = pal8())
{
    change(s);
    return makeBmp(s);
}

Bytes truncated(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

const std::string notValid = "Bitmap image is not valid";
const std::string readError = "Stream read error";

class BrokenBmpTest : public testing::TestWithParam<BrokenCase>
{
};

TEST_P(BrokenBmpTest, FailsWithItsText)
{
    const BrokenCase &c = GetParam();
    EXPECT_EQ(errorText([&] { decodeBmp(c.bytes.data(), c.bytes.size()); }), c.error);

    QTemporaryDir dir;
    const QString path = dir.filePath("broken.bmp");
    ASSERT_TRUE(writeFile(path, c.bytes));
    // A file of another kind is read as that kind, whatever its name.
    const std::optional<PictureReader> signature = readerForContent(c.bytes.data(), c.bytes.size());
    if (signature && *signature != PictureReader::Bmp)
        EXPECT_EQ(errorText([&] { loadSkyImage(path); }), "<no ImageError>") << "from a file";
    else
        EXPECT_EQ(errorText([&] { loadSkyImage(path); }), c.error) << "from a file";
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BrokenBmpTest,
    testing::Values(
        BrokenCase{"NotBM", withSpec([](BmpLayout &s) { s.signature[1] = 'A'; }), notValid},
        BrokenCase{"JpegContent", writeJpeg(testPattern(8, 8), JpegKind::Baseline444), notValid},
        BrokenCase{"TwoPlanes", withSpec([](BmpLayout &s) { s.planes = 2; }), notValid},
        BrokenCase{"ZeroPlanes", withSpec([](BmpLayout &s) { s.planes = 0; }), notValid},
        BrokenCase{"CoreTwoPlanes", withSpec([](BmpLayout &s) { s.planes = 2; }, core24()), notValid},
        BrokenCase{"SevenBits", withSpec([](BmpLayout &s) { s.bitCount = 7; }), notValid},
        BrokenCase{"CoreSixteenBits", withSpec([](BmpLayout &s) { s.bitCount = 16; }, core24()), notValid},
        BrokenCase{"EmbeddedJpeg", withSpec([](BmpLayout &s) { s.compression = 4; }), notValid},
        BrokenCase{"Rle8On24Bits", withSpec([](BmpLayout &s) { s.compression = 1; }, rgb24(2)), notValid},
        BrokenCase{"BitfieldsOn8Bits", withSpec([](BmpLayout &s) { s.compression = 3; }), notValid},
        BrokenCase{"UnknownHeaderSize", withSpec([](BmpLayout &s) { s.headerSize = 20; }), notValid},
        BrokenCase{"ZeroWidth", withSpec([](BmpLayout &s) { s.width = 0; }), notValid},
        BrokenCase{"NegativeWidth", withSpec([](BmpLayout &s) { s.width = -3; }), notValid},
        BrokenCase{"ZeroHeight", withSpec([](BmpLayout &s) { s.height = 0; }), notValid},
        BrokenCase{"EmptyFile", Bytes{}, readError},
        BrokenCase{"EndsInFileHeader", Bytes{'B', 'M', 0, 0, 0, 0}, readError},
        BrokenCase{"EndsInInfoHeader", truncated(makeBmp(pal8()), 14 + 20), readError},
        BrokenCase{"EndsInHeaderSize", truncated(makeBmp(pal8()), 16), readError},
        BrokenCase{"EndsInColourTable", truncated(makeBmp(pal8()), 14 + 40 + 10), readError},
        BrokenCase{"EndsInBitfieldMasks", truncated(makeBmp(bitfields32(40)), 14 + 40 + 6), readError},
        BrokenCase{"EndsInCoreTable", truncated(makeBmp(core8()), 14 + 12 + 3 * 200), readError},
        BrokenCase{"Bomb60000Square", withSpec([](BmpLayout &s) {
                       s.width = 60000;
                       s.height = 60000;
                   }),
                   "Image too large (60000 x 60000 pixels)"},
        BrokenCase{"BombTopDown", withSpec([](BmpLayout &s) {
                       s.width = 60000;
                       s.height = -60000;
                   }),
                   "Image too large (60000 x 60000 pixels)"},
        BrokenCase{"BombWideRow", withSpec([](BmpLayout &s) {
                       s.width = 0x7fffffff;
                       s.height = 1;
                   }),
                   "Image too large (2147483647 x 1 pixels)"},
        BrokenCase{"BombCoreMaxima",
                   withSpec(
                       [](BmpLayout &s) {
                           s.width = 65535;
                           s.height = 65535;
                       },
                       core24()),
                   "Image too large (65535 x 65535 pixels)"}),
    caseName);

// The size check comes before the allocation: a 3000 x 3000 picture (36 MB,
// easily allocated) is refused under a 1 MB cap.
TEST(BmpBomb, SizeIsCheckedBeforeAllocating)
{
    BmpLayout s = pal8();
    s.width = 3000;
    s.height = 3000;
    const Bytes bytes = makeBmp(s);
    EXPECT_EQ(errorText([&] { decodeBmp(bytes.data(), bytes.size(), 1 << 20); }),
              "Image too large (3000 x 3000 pixels)");
}

// Pixel data shorter than announced: what is there is shown, the rest is black.
TEST(BmpShortData, MissingPixelsAreBlack)
{
    BmpLayout s;
    s.width = 3;
    s.height = 3;
    s.bitCount = 24;
    // A full bottom row, then two whole pixels and a half of the middle row.
    s.pixels = cat({padRow({255, 0, 0, 0, 255, 0, 0, 0, 255}), Bytes{0, 0, 255, 255, 255, 255, 7}});
    const Bytes bytes = makeBmp(s);
    const QImage image = decodeBmp(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(pixelsOf(image), (Pixels{{black, black, black}, {red, white, black}, {blue, green, red}}));
}

TEST(BmpShortData, PaletteIndexZeroIsNotUsedForMissingPixels)
{
    BmpLayout s = pal8();
    s.pixels = {1};
    const Bytes bytes = makeBmp(s);
    EXPECT_EQ(pixelsOf(decodeBmp(bytes.data(), bytes.size())),
              (Pixels{{black, black, black}, {green, black, black}}));
}

TEST(BmpShortData, PixelOffsetBeyondTheEndGivesBlackPicture)
{
    BmpLayout s = rgb24(2);
    s.pixelOffset = 100000;
    const Bytes bytes = makeBmp(s);
    EXPECT_EQ(pixelsOf(decodeBmp(bytes.data(), bytes.size())),
              (Pixels{{black, black, black}, {black, black, black}}));
}

TEST(BmpShortData, RunLengthDataEndingEarly)
{
    BmpLayout s = rle8();
    s.pixels.resize(8); // bottom row, then the literal cut after two pixels
    const Bytes bytes = makeBmp(s);
    EXPECT_EQ(
        pixelsOf(decodeBmp(bytes.data(), bytes.size())),
        (Pixels{{black, black, black, black}, {blue, white, black, black}, {green, green, green, black}}));
}

TEST(BmpRunLength, RunsBeyondTheRightEdgeAreCut)
{
    BmpLayout s = rle8();
    s.width = 2;
    s.height = 1;
    s.pixels = {200, 1, 0, 255}; // a run of 200, then 255 literal pixels
    s.pixels.insert(s.pixels.end(), 256, 2);
    s.pixels.insert(s.pixels.end(), {0, 1});
    const Bytes bytes = makeBmp(s);
    EXPECT_EQ(pixelsOf(decodeBmp(bytes.data(), bytes.size())), (Pixels{{green, green}}));
}

// Larger than the reader's file buffer, so rows straddle refills.
TEST(BmpFile, LargePictureMatchesQt)
{
    const QImage pattern = testPattern(401, 300);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bmp");
    ASSERT_TRUE(pattern.convertToFormat(QImage::Format_RGB888).save(path, "BMP"));
    const QImage image = loadSkyImage(path);
    expectSkyImageFormat(image);
    EXPECT_EQ(image.size(), pattern.size());
    EXPECT_EQ(pixelsOf(image), pixelsOf(pattern));
}

} // namespace

// Found by fuzzing: width times height times 4 of two 32-bit header fields
// overflowed the 64-bit size check.
TEST(BmpBomb, HugeWidthTimesHugeHeightIsRefused)
{
    const QString path = QStringLiteral(SIDEREON_IMAGE_TEST_DATA "/fuzz-bmp-size-overflow.bmp");
    EXPECT_EQ(errorText([&] { loadSkyImage(path); }), "Image too large (1283391489 x 1957111016 pixels)");
}
