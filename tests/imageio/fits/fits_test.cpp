// Checks the FITS reader: every BITPIX, cubes, row order, compressed tiles, hostile headers.
#include "deeptestutil.h"
#include "formatfixtures.h"
#include "imagetestutil.h"
#include "imageio/imageloader.h"
#include "support/namedcase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kWidth = 9;
constexpr int kHeight = 7;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// FITS pixel (i, j), both from 1, in a plane of kWidth x kHeight values.
std::size_t at(int i, int j)
{
    return std::size_t(j - 1) * kWidth + std::size_t(i - 1);
}

// Where FITS pixel (i, j) is shown: X = i - 1, Y = NAXIS2 - j.
QPoint shownAt(int i, int j)
{
    return QPoint(i - 1, kHeight - j);
}

FitsPicture skyWithMark(int bitpix, double level, double spread, double mark, int i = 3, int j = 2)
{
    FitsPicture picture;
    picture.bitpix = bitpix;
    picture.axes = {kWidth, kHeight};
    picture.values = noisySky(kWidth * kHeight, level, spread);
    picture.values[at(i, j)] = mark;
    return picture;
}

std::string fitsError(const Bytes &bytes, qint64 maxBytes = -1)
{
    return errorText([&] { decodeFits(bytes.data(), bytes.size(), maxBytes); });
}

// Replaces the first occurrence of `from` after byte `start` by `to`, of
// the same length.
void patch(Bytes &bytes, std::size_t start, const std::string &from, const std::string &to)
{
    ASSERT_EQ(from.size(), to.size());
    const auto at = std::search(bytes.begin() + std::ptrdiff_t(start), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end()) << from;
    std::copy(to.begin(), to.end(), at);
}

struct BitpixCase : NamedCase
{
    int bitpix;
    double bscale;
    double bzero;
    double level;
    double spread;
    double mark;
};

class FitsBitpixTest : public testing::TestWithParam<BitpixCase>
{
};

// The mark is the brightest physical value: it must be the one white
// pixel, at X = i - 1, Y = NAXIS2 - j, on a dark grey sky. A negative
// BSCALE makes it the smallest stored value, so a reader that skipped the
// scaling would show it darkest.
TEST_P(FitsBitpixTest, MarkedPixelIsTheBrightestInItsPlace)
{
    const BitpixCase &c = GetParam();
    FitsPicture picture = skyWithMark(c.bitpix, c.level, c.spread, c.mark, 3, 2);
    picture.bscale = c.bscale;
    picture.bzero = c.bzero;
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(brightestPixel(image), shownAt(3, 2));
    EXPECT_EQ(brightestCount(image), 1);
    EXPECT_EQ(image.pixel(shownAt(3, 2)), qRgb(255, 255, 255));
    const int median = medianLevel(image);
    EXPECT_GE(median, 20);
    EXPECT_LE(median, 60);
}

INSTANTIATE_TEST_SUITE_P(Bitpix, FitsBitpixTest,
                         testing::Values(BitpixCase{"Unsigned8", 8, 1, 0, 60, 10, 250},
                                         BitpixCase{"Signed8", 8, 1, -128, -50, 10, 120},
                                         BitpixCase{"Scaled8", 8, -2, 300, 100, 10, 290},
                                         BitpixCase{"Signed16", 16, 1, 0, 1000, 30, 30000},
                                         BitpixCase{"Unsigned16", 16, 1, 32768, 1000, 30, 65000},
                                         BitpixCase{"Scaled16", 16, -0.5, 1000, 500, 20, 15000},
                                         BitpixCase{"Signed32", 32, 1, 0, 100000, 300, 2e9},
                                         BitpixCase{"Scaled32", 32, -3, 7, 1000, 30, 3e9},
                                         BitpixCase{"Signed64", 64, 1, 0, 1e12, 1e6, 9e15},
                                         BitpixCase{"Scaled64", 64, -1, 0, -1000, 30, 5e9},
                                         BitpixCase{"Float32", -32, 1, 0, 0.01, 0.001, 5},
                                         BitpixCase{"ScaledFloat32", -32, -2, 1, 0.5, 0.01, 40},
                                         BitpixCase{"Float64", -64, 1, 0, -3e-5, 1e-6, 1e-3},
                                         BitpixCase{"ScaledFloat64", -64, 1e3, -2, 5, 0.1, 900}),
                         caseName);

struct OrderCase : NamedCase
{
    const char *rowOrder;
    bool topDown;
};

class FitsRowOrderTest : public testing::TestWithParam<OrderCase>
{
};

TEST_P(FitsRowOrderTest, MarkLandsWhereTheRowOrderPutsIt)
{
    const OrderCase &c = GetParam();
    for (const auto &[i, j] : {std::pair{1, 1}, std::pair{9, 1}, std::pair{4, 6}, std::pair{2, 7}}) {
        FitsPicture picture = skyWithMark(16, 1000, 30, 20000, i, j);
        picture.rowOrder = c.rowOrder;
        const Bytes bytes = writeFits(picture);
        const QImage image = decodeFits(bytes.data(), bytes.size());
        const QPoint expected = c.topDown ? QPoint(i - 1, j - 1) : shownAt(i, j);
        EXPECT_EQ(brightestPixel(image), expected) << "FITS pixel (" << i << ", " << j << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FitsRowOrderTest,
                         testing::Values(OrderCase{"NoKeyword", "", false},
                                         OrderCase{"BottomUp", "BOTTOM-UP", false},
                                         OrderCase{"TopDown", "TOP-DOWN", true},
                                         OrderCase{"TopDownLowerCase", "top-down", true},
                                         OrderCase{"Other", "LEFT-RIGHT", false}),
                         caseName);

TEST(FitsCube, ThreePlanesAreRedGreenBlue)
{
    FitsPicture picture;
    picture.bitpix = 16;
    picture.axes = {kWidth, kHeight, 3};
    for (int plane = 0; plane < 3; ++plane) {
        std::vector<double> sky = noisySky(kWidth * kHeight, 1000, 30, 11 + plane);
        picture.values.insert(picture.values.end(), sky.begin(), sky.end());
    }
    const std::size_t planeSize = kWidth * kHeight;
    picture.values[at(2, 3)] = 30000; // red
    picture.values[planeSize + at(5, 1)] = 30000; // green
    picture.values[2 * planeSize + at(8, 6)] = 30000; // blue
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    const QRgb red = image.pixel(shownAt(2, 3));
    const QRgb green = image.pixel(shownAt(5, 1));
    const QRgb blue = image.pixel(shownAt(8, 6));
    EXPECT_EQ(qRed(red), 255);
    EXPECT_LT(qGreen(red), 100);
    EXPECT_LT(qBlue(red), 100);
    EXPECT_EQ(qGreen(green), 255);
    EXPECT_LT(qRed(green), 100);
    EXPECT_EQ(qBlue(blue), 255);
    EXPECT_LT(qRed(blue), 100);
}

TEST(FitsCube, FourPlanesShowTheFirst)
{
    FitsPicture picture;
    picture.bitpix = -32;
    picture.axes = {kWidth, kHeight, 4};
    for (int plane = 0; plane < 4; ++plane) {
        std::vector<double> sky = noisySky(kWidth * kHeight, 10, 1, 3 + plane);
        picture.values.insert(picture.values.end(), sky.begin(), sky.end());
    }
    const std::size_t planeSize = kWidth * kHeight;
    picture.values[at(6, 2)] = 500; // first plane
    picture.values[planeSize + at(1, 1)] = 5000; // second plane, brighter
    picture.values[3 * planeSize + at(9, 7)] = 5000; // last plane
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(brightestPixel(image), shownAt(6, 2));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_TRUE(isGrey(image.pixel(x, y))) << x << "," << y;
}

TEST(FitsCube, DegenerateAxesAfterThreePlanesStillGiveColour)
{
    FitsPicture picture;
    picture.bitpix = 8;
    picture.axes = {kWidth, kHeight, 3, 1};
    picture.values.assign(3 * kWidth * kHeight, 10);
    picture.values[2 * kWidth * kHeight + at(4, 4)] = 200;
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    const QRgb c = image.pixel(shownAt(4, 4));
    EXPECT_EQ(qBlue(c), 255);
    EXPECT_EQ(qRed(c), qGreen(c));
    EXPECT_LT(qRed(c), 60);
}

struct BlankCase : NamedCase
{
    int bitpix;
    std::optional<long long> blank;
    double bzero;
};

class FitsBlankTest : public testing::TestWithParam<BlankCase>
{
};

// A blank pixel is black even where its stored value is the largest of
// the file, and it takes no part in the stretch.
TEST_P(FitsBlankTest, BlankPixelIsBlack)
{
    const BlankCase &c = GetParam();
    FitsPicture picture = skyWithMark(c.bitpix, 100, 10, 200, 7, 5);
    picture.blank = c.blank;
    picture.bzero = c.bzero;
    picture.values[at(2, 2)] = kNaN;
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(image.pixel(shownAt(2, 2)), qRgb(0, 0, 0));
    EXPECT_EQ(brightestPixel(image), shownAt(7, 5));
    EXPECT_GE(medianLevel(image), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Blanks, FitsBlankTest,
    testing::Values(BlankCase{"NaN32", -32, std::nullopt, 0}, BlankCase{"NaN64", -64, std::nullopt, 0},
                    BlankCase{"BlankHighest16", 16, 32767, 0}, BlankCase{"BlankLowest16", 16, -32768, 0},
                    BlankCase{"BlankUnsigned16", 16, 32767, 32768}, BlankCase{"Blank8", 8, 255, 0},
                    BlankCase{"Blank32", 32, 2147483647, 0}),
    caseName);

TEST(FitsHdu, ImageInExtensionAfterEmptyPrimary)
{
    FitsPicture picture = skyWithMark(16, 1000, 30, 25000, 8, 3);
    picture.emptyPrimary = true;
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(brightestPixel(image), shownAt(8, 3));
}

struct CompressedCase : NamedCase
{
    int compression;
    int bitpix;
    double bzero;
    double level;
    double mark;
};

class FitsCompressedTest : public testing::TestWithParam<CompressedCase>
{
};

TEST_P(FitsCompressedTest, CompressedImageShowsAsUncompressed)
{
    const CompressedCase &c = GetParam();
    FitsPicture picture = skyWithMark(c.bitpix, c.level, 20, c.mark, 5, 6);
    picture.bzero = c.bzero;
    // Whole numbers, so that both files hold the same integers.
    for (double &v : picture.values)
        v = std::round(v);
    const Bytes plain = writeFits(picture);
    picture.compressed = true;
    picture.compression = c.compression;
    const Bytes packed = writeFits(picture);
    ASSERT_NE(plain, packed);
    const QImage image = decodeFits(packed.data(), packed.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(brightestPixel(image), shownAt(5, 6));
    EXPECT_EQ(image, decodeFits(plain.data(), plain.size()));
}

INSTANTIATE_TEST_SUITE_P(Tiles, FitsCompressedTest,
                         testing::Values(CompressedCase{"RiceSigned16", RICE_1, 16, 0, 1000, 20000},
                                         CompressedCase{"RiceUnsigned16", RICE_1, 16, 32768, 1000, 60000},
                                         CompressedCase{"RiceSigned32", RICE_1, 32, 0, 100000, 1e8},
                                         CompressedCase{"RiceUnsigned8", RICE_1, 8, 0, 50, 240},
                                         CompressedCase{"GzipSigned16", GZIP_1, 16, 0, 1000, 20000},
                                         CompressedCase{"GzipSigned32", GZIP_1, 32, 0, 100000, 1e8}),
                         caseName);

// Their decoders read on as far as the data tells them, unchecked.
TEST(FitsCompressed, HcompressAndPlioAreRefused)
{
    FitsPicture picture = skyWithMark(16, 1000, 20, 20000, 5, 6);
    for (double &v : picture.values)
        v = std::round(v);
    picture.compressed = true;
    picture.compression = HCOMPRESS_1;
    EXPECT_EQ(fitsError(writeFits(picture)),
              "FITS error #414: HCOMPRESS_1 compressed images are not supported");
    // cfitsio's own PLIO writer overruns a buffer on 16-bit data: a RICE
    // file renamed instead.
    picture.compression = RICE_1;
    Bytes plio = writeFits(picture);
    patch(plio, 2880, "'RICE_1  '", "'PLIO_1  '");
    EXPECT_EQ(fitsError(plio), "FITS error #414: PLIO_1 compressed images are not supported");
}

TEST(FitsFile, LoadsFromDiskAsFromMemory)
{
    const Bytes bytes = writeFits(skyWithMark(16, 1000, 30, 25000, 4, 4));
    QTemporaryDir dir;
    const QString path = dir.filePath("sky.fits");
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(loadSkyImage(path), decodeFits(bytes.data(), bytes.size()));
}

struct NameCase : NamedCase
{
    const char *fileName;
};

class FitsFileNameTest : public testing::TestWithParam<NameCase>
{
};

// cfitsio's own file names carry extensions, filters and drivers; the
// user's name is a name and nothing else.
TEST_P(FitsFileNameTest, NameIsTakenLiterally)
{
    const Bytes bytes = writeFits(skyWithMark(16, 1000, 30, 25000, 6, 2));
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(GetParam().fileName));
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(loadSkyImage(path), decodeFits(bytes.data(), bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Names, FitsFileNameTest,
                         testing::Values(NameCase{"Brackets", "sky[1].fits"},
                                         NameCase{"Filter", "sky[bin x,y].fits"},
                                         NameCase{"Driver", "mem:sky.fits"}, NameCase{"Dash", "-.fits"},
                                         NameCase{"Tilde", "~sky.fit"}, NameCase{"Space", " sky.fts"},
                                         NameCase{"Chinese", "猎户座.fits"}),
                         caseName);

TEST(FitsFile, LongPathLoads)
{
    QTemporaryDir dir;
    QString folder = dir.path();
    while (folder.size() < 1100)
        folder += QStringLiteral("/a-rather-long-folder-name");
    ASSERT_TRUE(QDir().mkpath(folder));
    const Bytes bytes = writeFits(skyWithMark(16, 1000, 30, 25000, 2, 2));
    const QString path = folder + QStringLiteral("/sky.fits");
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(brightestPixel(loadSkyImage(path)), shownAt(2, 2));
}

TEST(FitsStretch, ConstantPictureIsBlack)
{
    FitsPicture picture;
    picture.bitpix = -32;
    picture.axes = {kWidth, kHeight};
    picture.values.assign(kWidth * kHeight, 1234.5);
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

TEST(FitsStretch, AllBlankPictureIsBlack)
{
    FitsPicture picture;
    picture.bitpix = -64;
    picture.axes = {kWidth, kHeight};
    picture.values.assign(kWidth * kHeight, kNaN);
    const Bytes bytes = writeFits(picture);
    const QImage image = decodeFits(bytes.data(), bytes.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(brightness(image.pixel(brightestPixel(image))), 0);
}

// Errors --------------------------------------------------------------------

TEST(FitsErrors, NotFits)
{
    const std::string expected = "FITS error #221: first keyword not SIMPLE";
    EXPECT_EQ(fitsError(Bytes{}), expected);
    EXPECT_EQ(fitsError(writeJpeg(testPattern(8, 8), JpegKind::Baseline444)), expected);
    // gzip data is refused, never uncompressed
    EXPECT_EQ(fitsError(Bytes{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3}), expected);
}

TEST(FitsErrors, HeaderBombIsTooLargeAtOnce)
{
    EXPECT_EQ(fitsError(fitsHeaderOnly(16, {60000, 60000})), "Image too large (60000 x 60000 pixels)");
    EXPECT_EQ(fitsError(fitsHeaderOnly(-64, {60000, 60000, 3})), "Image too large (60000 x 60000 pixels)");
}

TEST(FitsErrors, SourceSamplesCountAgainstTheLimit)
{
    // 100 x 100 pixels need 40000 display bytes, but three planes of
    // floats 120000 more.
    FitsPicture picture;
    picture.bitpix = -32;
    picture.axes = {100, 100, 3};
    picture.values.assign(30000, 1);
    const Bytes bytes = writeFits(picture);
    EXPECT_EQ(fitsError(bytes, 100000), "Image too large (100 x 100 pixels)");
    EXPECT_NO_THROW(decodeFits(bytes.data(), bytes.size(), 120000));
}

struct BadHeaderCase : NamedCase
{
    int bitpix;
    std::vector<long long> axes;
    const char *error;
};

class FitsBadHeaderTest : public testing::TestWithParam<BadHeaderCase>
{
};

TEST_P(FitsBadHeaderTest, RefusedWithCfitsioStatus)
{
    EXPECT_EQ(fitsError(fitsHeaderOnly(GetParam().bitpix, GetParam().axes)), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, FitsBadHeaderTest,
    testing::Values(
        BadHeaderCase{"Bitpix12", 12, {4, 4}, "FITS error #211: illegal BITPIX keyword value"},
        BadHeaderCase{"NegativeAxis", 16, {4, -4}, "FITS error #213: illegal NAXISn keyword value"},
        BadHeaderCase{"HugeData",
                      64,
                      {1ll << 40, 1ll << 40},
                      "FITS error #213: illegal NAXISn keyword value"},
        BadHeaderCase{"NoImage", 8, {}, "FITS error #233: no image in the file"},
        BadHeaderCase{"OneAxis", 16, {100}, "FITS error #233: no image in the file"},
        BadHeaderCase{"EmptyAxis", 16, {100, 0}, "FITS error #233: no image in the file"}),
    caseName);

struct GuardCase : NamedCase
{
    bool compressed;
    const char *from;
    const char *to;
    const char *error;
};

class FitsGuardTest : public testing::TestWithParam<GuardCase>
{
};

// Extension headers cfitsio would misread are refused before it sees
// them, with the same answer every time.
TEST_P(FitsGuardTest, MalformedExtensionHeaderIsRefused)
{
    const GuardCase &c = GetParam();
    FitsPicture picture = skyWithMark(16, 1000, 30, 25000);
    picture.emptyPrimary = true;
    picture.compressed = c.compressed;
    Bytes bytes = writeFits(picture);
    patch(bytes, 2880, c.from, c.to);
    const std::string first = fitsError(bytes);
    EXPECT_EQ(first, c.error);
    EXPECT_EQ(fitsError(bytes), first);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, FitsGuardTest,
    testing::Values(GuardCase{"BrokenBitpixCard", false, "BITPIX  =", "BITPIX   ",
                              "FITS error #211: illegal BITPIX keyword value"},
                    GuardCase{"UnknownExtension", false, "'IMAGE   '", "'PICTURE '",
                              "FITS error #251: unknown FITS extension type"},
                    GuardCase{"MissingNaxis", false,
                              "NAXIS   =", "NAXES   =", "FITS error #212: illegal NAXIS keyword value"},
                    GuardCase{"ImagePcount", false, "PCOUNT  =                    0",
                              "PCOUNT  =                    7",
                              "FITS error #214: illegal PCOUNT keyword value"},
                    GuardCase{"CompressedTileTooWide", true, "ZTILE1  =                    9",
                              "ZTILE1  =                   99", "FITS error #414: error uncompressing image"},
                    GuardCase{"RiceBlockSizeZero", true, "ZVAL1   =                   32",
                              "ZVAL1   =        0.0000000E+00", "FITS error #414: error uncompressing image"},
                    GuardCase{"CompressedBitpix", true, "ZBITPIX =                   16",
                              "ZBITPIX =                   12",
                              "FITS error #211: illegal BITPIX keyword value"}),
    caseName);

// What the fuzzer found: a byte dropped inside an extension's BITPIX card
// shifts every card after it, and cfitsio answered with values it never
// read. No END stands where a card begins, so the header is refused.
TEST(FitsGuard, ShiftedCardsAreRefused)
{
    FitsPicture picture = skyWithMark(16, 1000, 30, 25000);
    picture.emptyPrimary = true;
    Bytes bytes = writeFits(picture);
    bytes.erase(bytes.begin() + 2880 + 80 + 12);
    bytes.insert(bytes.begin() + 2 * 2880 - 1, ' ');
    EXPECT_EQ(fitsError(bytes), "FITS error #210: END keyword not found");
    EXPECT_EQ(fitsError(bytes), "FITS error #210: END keyword not found");
}

// The compressed image's table: its row length (NAXIS1 of the second HDU)
// and where its rows start.
std::size_t tableRowBytes(const Bytes &bytes)
{
    const std::string header(bytes.begin() + 2880, bytes.begin() + 5760);
    const std::size_t card = header.find("NAXIS1  =");
    return std::size_t(std::stoul(header.substr(card + 10, 20)));
}
constexpr std::size_t kTableStart = 5760;

// What the fuzzer found: one tile's row claiming 4 GB of compressed bytes
// in a file of 8 KB, which cfitsio would allocate before reading.
TEST(FitsGuard, TileClaimingMoreThanTheFileIsRefused)
{
    FitsPicture picture = skyWithMark(16, 1000, 30, 25000);
    picture.compressed = true;
    Bytes bytes = writeFits(picture);
    const std::size_t row2 = kTableStart + tableRowBytes(bytes);
    const unsigned char claim[4] = {0xff, 0xff, 0xf7, 0x12};
    std::copy(claim, claim + 4, bytes.begin() + std::ptrdiff_t(row2));
    EXPECT_EQ(fitsError(bytes), "FITS error #414: error uncompressing image");
    EXPECT_EQ(fitsError(bytes), "FITS error #414: error uncompressing image");
}

// A compressed file cut inside its heap shows the tiles it holds whole.
TEST(FitsErrors, CompressedDataCutShortShowsWhatIsThere)
{
    FitsPicture picture;
    picture.bitpix = 16;
    picture.axes = {300, 200};
    picture.values = noisySky(60000, 1000, 30);
    for (double &v : picture.values)
        v = std::round(v);
    picture.values[3 * 300 + 77] = 30000; // j = 4
    picture.compressed = true;
    const Bytes full = writeFits(picture);
    const std::size_t heap = kTableStart + tableRowBytes(full) * 200;
    const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(heap + 30000));
    const QImage image = decodeFits(cut.data(), cut.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(brightestPixel(image), QPoint(77, 200 - 4));
    EXPECT_NE(image.pixel(5, 199), qRgb(0, 0, 0)); // row j = 1
    EXPECT_EQ(image.pixel(5, 0), qRgb(0, 0, 0)); // row j = 200

    QTemporaryDir dir;
    const QString path = dir.filePath("cut.fz");
    ASSERT_TRUE(writeFile(path, cut));
    EXPECT_EQ(loadSkyImage(path), image);
}

// The rows in a partial last record are black, never stale bytes.
TEST(FitsErrors, PartialLastRecordIsBlack)
{
    FitsPicture picture;
    picture.bitpix = 8;
    picture.axes = {100, 100};
    picture.values = noisySky(10000, 50, 10);
    const Bytes full = writeFits(picture);
    // Header, one whole record of data (28 rows and 80 bytes), 2000 bytes more.
    const Bytes cut(full.begin(), full.begin() + 2 * 2880 + 2000);
    const QImage image = decodeFits(cut.data(), cut.size());
    EXPECT_NE(image.pixel(50, 99), qRgb(0, 0, 0)); // row j = 1
    EXPECT_NE(image.pixel(50, 100 - 28), qRgb(0, 0, 0)); // row j = 28
    for (int y = 0; y < 100 - 28; ++y)
        ASSERT_EQ(image.pixel(50, y), qRgb(0, 0, 0)) << y;
}

struct FoundCase : NamedCase
{
    const char *file;
    const char *error; // empty: a picture all black
};

class FitsFuzzFoundTest : public testing::TestWithParam<FoundCase>
{
};

// The files the fuzzer found faults of cfitsio with, from disk and from
// memory.
TEST_P(FitsFuzzFoundTest, RefusedOrBlackNeverACrash)
{
    const FoundCase &c = GetParam();
    const QString path = QStringLiteral(SIDEREON_IMAGE_TEST_DATA "/") + QString::fromUtf8(c.file);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    if (std::string(c.error).empty()) {
        const QImage image = decodeFits(data, std::size_t(bytes.size()));
        expectSkyImageFormat(image);
        EXPECT_EQ(brightness(image.pixel(brightestPixel(image))), 0);
        EXPECT_EQ(loadSkyImage(path), image);
    } else {
        EXPECT_EQ(errorText([&] { decodeFits(data, std::size_t(bytes.size())); }), c.error);
        EXPECT_EQ(errorText([&] { loadSkyImage(path); }), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FitsFuzzFoundTest,
    testing::Values(
        FoundCase{"ShiftedCards", "fuzz-fits-shifted-cards.fits", "FITS error #210: END keyword not found"},
        FoundCase{"TileClaims4GB", "fuzz-fits-tile-claims-4gb.fz",
                  "FITS error #414: error uncompressing image"},
        FoundCase{"PartialRecord", "fuzz-fits-partial-record-stale-table.fz", ""},
        FoundCase{"RiceReadsPastTile", "fuzz-fits-rice-reads-past-tile.fz",
                  "FITS error #414: error uncompressing image"},
        FoundCase{"HcompressLeak", "fuzz-fits-hcompress-leak.fz",
                  "FITS error #414: HCOMPRESS_1 compressed images are not supported"},
        FoundCase{"TileSizeTwice", "fuzz-fits-ztile-twice.fz", "FITS error #414: error uncompressing image"},
        // A second ZTILE2 as "ZTILE2 =B'...'": cfitsio took it, without a value, for a tile size of 0.
        FoundCase{"TileSizeWithoutValue", "fuzz-fits-ztile-without-value.fz",
                  "FITS error #414: error uncompressing image"},
        FoundCase{"ValueOverflowsMessage", "fuzz-fits-value-overflows-message.fz",
                  "FITS error #406: keyword value not double"},
        FoundCase{"RiceBlockSizeZero", "fuzz-fits-rice-block-size-zero.fz",
                  "FITS error #414: error uncompressing image"},
        FoundCase{"CompressedTableWithoutColumns", "fuzz-fits-table-without-columns.fz",
                  "FITS error #216: illegal TFIELDS keyword value"},
        FoundCase{"CompressedDataAsFloats", "fuzz-fits-float-compressed-column.fz",
                  "FITS error #414: error uncompressing image"}),
    caseName);

struct ValueCase : NamedCase
{
    const char *from;
    const char *to;
    const char *error;
};

class FitsValueTest : public testing::TestWithParam<ValueCase>
{
};

// Values cfitsio reads for itself: one it cannot read, 28 characters or
// longer, would overflow its message buffer and end the program.
TEST_P(FitsValueTest, UnreadableValueIsRefused)
{
    const ValueCase &c = GetParam();
    FitsPicture picture = skyWithMark(16, 1000, 30, 25000);
    picture.bzero = 32768;
    Bytes bytes = writeFits(picture);
    patch(bytes, 0, c.from, c.to);
    EXPECT_EQ(fitsError(bytes), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FitsValueTest,
    testing::Values(ValueCase{"TextForNumber", "BZERO   =               32768.",
                              "BZERO   = 'ABCDEFGHIJKLMNOPQR'", "FITS error #406: keyword value not double"},
                    ValueCase{"HugeExponent", "BZERO   =               32768.",
                              "BZERO   =         3.2768E+9999", "FITS error #406: keyword value not double"},
                    ValueCase{"Parenthesis", "BZERO   =               32768.",
                              "BZERO   =   (            32768", "FITS error #406: keyword value not double"},
                    ValueCase{"LogicalNotTF", "EXTEND  =                    T",
                              "EXTEND  =                    Y",
                              "FITS error #404: keyword value not logical"}),
    caseName);

TEST(FitsErrors, HeaderCutShort)
{
    Bytes bytes = writeFits(skyWithMark(16, 1000, 30, 25000));
    bytes.resize(1000);
    EXPECT_EQ(fitsError(bytes).rfind("FITS error #", 0), 0u) << fitsError(bytes);
}

// The rows the file holds are shown; the rest is black.
TEST(FitsErrors, DataCutShortShowsWhatIsThere)
{
    FitsPicture picture;
    picture.bitpix = 16;
    picture.axes = {2000, 10};
    picture.values = noisySky(20000, 1000, 30);
    picture.values[5 * 2000 + 1000] = 30000; // j = 6
    const Bytes full = writeFits(picture);
    // The header, then rows 1 to 7 and half of row 8.
    const Bytes cut(full.begin(), full.begin() + 2880 + 7 * 4000 + 2000);
    const QImage image = decodeFits(cut.data(), cut.size());
    expectSkyImageFormat(image);
    EXPECT_EQ(brightestPixel(image), QPoint(1000, 10 - 6));
    for (int y = 0; y < 3; ++y) // rows 8 to 10, shown at the top
        EXPECT_EQ(image.pixel(1500, y), qRgb(0, 0, 0)) << y;
    EXPECT_NE(image.pixel(1500, 3), qRgb(0, 0, 0));

    QTemporaryDir dir;
    const QString path = dir.filePath("cut.fits");
    ASSERT_TRUE(writeFile(path, cut));
    EXPECT_EQ(loadSkyImage(path), image);
}

} // namespace
