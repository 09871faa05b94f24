// loadSkyImage: which name goes to which reader, missing and unreadable files, the size limit.
#include "formatfixtures.h"
#include "imagefixtures.h"
#include "imagetestutil.h"
#include "imageio/imageloader.h"

#include "support/namedcase.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <jerror.h>
#include <png.h>
#include <unistd.h>

namespace {

BmpLayout smallBitmap()
{
    BmpLayout s;
    s.width = 5;
    s.height = 3;
    s.bitCount = 24;
    for (int row = 0; row < 3; ++row) {
        Bytes bytes;
        for (int x = 0; x < 5; ++x)
            bytes.insert(bytes.end(), {std::uint8_t(40 * x), std::uint8_t(80 * row), 200});
        const Bytes padded = padRow(bytes);
        s.pixels.insert(s.pixels.end(), padded.begin(), padded.end());
    }
    return s;
}

struct NameCase : NamedCase
{
    const char *fileName;
    bool bitmap;
};

// Content without a signature goes by the name: under a bitmap name it
// fails as a bitmap, under any other as JPEG. Bitmap and JPEG bytes load
// under every name, and say so where the name says the other kind.
class ExtensionRuleTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(ExtensionRuleTest, NameDecidesTheDecoderOfUnsignedContent)
{
    const NameCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.fileName));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));

    ASSERT_TRUE(writeFile(path, Bytes(64, 'x')));
    EXPECT_EQ(errorText([&] { loadSkyImage(path); }),
              c.bitmap ? std::string("Bitmap image is not valid")
                       : "JPEG error #" + std::to_string(JERR_NO_SOI));

    ASSERT_TRUE(writeFile(path, makeBmp(smallBitmap())));
    SkyPicture picture = loadSkyPicture(path);
    EXPECT_EQ(picture.display.size(), QSize(5, 3));
    EXPECT_EQ(picture.readByContent, c.bitmap ? std::nullopt : std::optional(PictureReader::Bmp));

    ASSERT_TRUE(writeFile(path, writeJpeg(testPattern(7, 4), JpegKind::Baseline420)));
    picture = loadSkyPicture(path);
    EXPECT_EQ(picture.display.size(), QSize(7, 4));
    EXPECT_EQ(picture.readByContent, c.bitmap ? std::optional(PictureReader::Jpeg) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionRuleTest,
    testing::Values(NameCase{"UpperBmp", "sky.BMP", true}, NameCase{"LowerBmp", "sky.bmp", true},
                    NameCase{"MixedBmp", "sky.Bmp", true}, NameCase{"Jpg", "sky.jpg", false},
                    NameCase{"JpegUpper", "sky.JPEG", false}, NameCase{"Jpe", "sky.jpe", false},
                    NameCase{"Gif", "sky.gif", false}, NameCase{"NoExtension", "sky", false},
                    NameCase{"FolderWithDot", "dir.with.dot/sky", false},
                    NameCase{"FolderNamedBmp", "x.bmp/sky", false},
                    NameCase{"BackslashAfterDot", "b.bmp\\d", false},
                    NameCase{"ColonAfterDot", "b.bmp:d", false}, NameCase{"BmpThenJpg", "sky.bmp.jpg", false},
                    NameCase{"JpgThenBmp", "sky.jpg.bmp", true}, NameCase{"ChineseName", "猎户座.bmp", true}),
    caseName);

enum class Content { Jpeg, Bmp, Fits, Png, Tiff, Raw };

// LibRaw opens no mosaic under 22 pixels a side.
constexpr QSize kRawSize(24, 22);

// A 6 x 4 picture of each kind.
Bytes contentBytes(Content kind)
{
    switch (kind) {
    case Content::Jpeg:
        return writeJpeg(testPattern(6, 4), JpegKind::Baseline420);
    case Content::Bmp: {
        BmpLayout s;
        s.width = 6;
        s.height = 4;
        s.pixels.assign(4 * 20, 90);
        return makeBmp(s);
    }
    case Content::Fits: {
        FitsPicture s;
        s.axes = {6, 4};
        s.values.assign(24, 100);
        return writeFits(s);
    }
    case Content::Png: {
        PngPicture s;
        s.width = 6;
        s.height = 4;
        s.colourType = PNG_COLOR_TYPE_GRAY;
        s.bitDepth = 16;
        s.samples.assign(24, 1000);
        return writePng(s);
    }
    case Content::Tiff: {
        TiffPicture s;
        s.width = 6;
        s.height = 4;
        s.samples.assign(24, 50);
        return writeTiff(s);
    }
    case Content::Raw: {
        DngPicture s;
        s.width = std::uint32_t(kRawSize.width());
        s.height = std::uint32_t(kRawSize.height());
        s.mosaic.assign(std::size_t(kRawSize.width() * kRawSize.height()), 300);
        return writeDng(s);
    }
    }
    return {};
}

struct ReaderCase : NamedCase
{
    const char *fileName;
    Bytes content;
    // Empty: the picture loads; else the start of the error text.
    const char *error;
    // The format it was read as when its name says another.
    std::optional<PictureReader> readByContent;
};

class ReaderChoiceTest : public testing::TestWithParam<ReaderCase>
{
};

// A signature picks the reader whatever the name says, and the picture
// says so; content with no signature goes to the extension's reader, in
// any case, and fails as that kind.
TEST_P(ReaderChoiceTest, SignatureOrElseExtensionPicksTheReader)
{
    const ReaderCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.fileName));
    ASSERT_TRUE(writeFile(path, c.content));
    const std::string error = errorText([&] {
        const SkyPicture picture = loadSkyPicture(path);
        EXPECT_EQ(picture.display.size(), QSize(6, 4));
        EXPECT_EQ(picture.readByContent, c.readByContent);
        EXPECT_EQ(loadSkyImage(path).size(), QSize(6, 4));
    });
    if (std::string(c.error).empty())
        EXPECT_EQ(error, "<no ImageError>");
    else
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
}

const std::string kNoJpegStart = "JPEG error #" + std::to_string(JERR_NO_SOI);
const Bytes kText = {'c', 'l', 'e', 'a', 'r', ' ', 's', 'k', 'y', '\n'};
// The signatures alone, nothing behind them.
const Bytes kBareFits = {'S', 'I', 'M', 'P', 'L', 'E', ' ', ' ', '='};
const Bytes kBarePng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

INSTANTIATE_TEST_SUITE_P(
    Names, ReaderChoiceTest,
    testing::Values(
        ReaderCase{"FitsUpper", "sky.FITS", contentBytes(Content::Fits), "", {}},
        ReaderCase{"Fit", "sky.fit", contentBytes(Content::Fits), "", {}},
        ReaderCase{"Fts", "sky.Fts", contentBytes(Content::Fits), "", {}},
        ReaderCase{"Fz", "sky.fz", contentBytes(Content::Fits), "", {}},
        ReaderCase{"PngMixed", "sky.Png", contentBytes(Content::Png), "", {}},
        ReaderCase{"TifUpper", "sky.TIF", contentBytes(Content::Tiff), "", {}},
        ReaderCase{"Tiff", "sky.tiff", contentBytes(Content::Tiff), "", {}},
        ReaderCase{"Jpeg", "sky.jpeg", contentBytes(Content::Jpeg), "", {}},
        ReaderCase{"Bmp", "sky.bmp", contentBytes(Content::Bmp), "", {}},
        ReaderCase{"FitsNamedJpg", "sky.jpg", contentBytes(Content::Fits), "", PictureReader::Fits},
        ReaderCase{"FitsNamedGz", "sky.fits.gz", contentBytes(Content::Fits), "", PictureReader::Fits},
        ReaderCase{"PngNamedFits", "sky.fits", contentBytes(Content::Png), "", PictureReader::Png},
        ReaderCase{"TiffNamedPng", "sky.png", contentBytes(Content::Tiff), "", PictureReader::Tiff},
        ReaderCase{"FitsNamedTif", "sky.tif", contentBytes(Content::Fits), "", PictureReader::Fits},
        ReaderCase{"JpegNamedFz", "sky.fz", contentBytes(Content::Jpeg), "", PictureReader::Jpeg},
        ReaderCase{"PngNamedBmp", "sky.bmp", contentBytes(Content::Png), "", PictureReader::Png},
        ReaderCase{"BmpWithoutExtension", "sky", contentBytes(Content::Bmp), "", PictureReader::Bmp},
        ReaderCase{"TextNamedJpg", "notes.jpg", kText, kNoJpegStart.c_str(), {}},
        ReaderCase{"TextNamedFits", "notes.fits", kText, "FITS error #", {}},
        ReaderCase{"TextNamedPng", "notes.png", kText, "PNG error: Not a PNG file", {}},
        ReaderCase{"TextNamedTif", "notes.tif", kText, "TIFF error: ", {}},
        ReaderCase{"TextNamedBmp", "notes.bmp", kText, "Stream read error", {}},
        // A raw name takes TIFF's signature as its own, no other.
        ReaderCase{"JpegNamedNef", "sky.nef", contentBytes(Content::Jpeg), "", PictureReader::Jpeg},
        ReaderCase{"FitsNamedDng", "sky.DNG", contentBytes(Content::Fits), "", PictureReader::Fits},
        ReaderCase{"TiffNamedCr2", "sky.cr2", contentBytes(Content::Tiff), "RAW error: ", {}},
        ReaderCase{"TextNamedArw", "notes.arw", kText, "RAW error: ", {}},
        ReaderCase{"DngNamedTif", "sky.tif", contentBytes(Content::Raw), "TIFF error: ", {}},
        // A signature and nothing more fails as the kind it names.
        ReaderCase{"BareFitsNamedJpg", "sky.jpg", kBareFits, "FITS error #", {}},
        ReaderCase{"BarePngNamedTif", "sky.tif", kBarePng, "PNG error: ", {}},
        ReaderCase{"TwoBytesOfJpeg", "sky.png", Bytes{0xFF, 0xD8}, "PNG error: ", {}}),
    caseName);

TEST(PictureFilePatterns, EveryKindTheLoaderReads)
{
    const QStringList expected
        = {"*.jpg", "*.jpeg", "*.bmp", "*.fits", "*.fit", "*.fts", "*.fz",  "*.png", "*.tif", "*.tiff",
           "*.cr2", "*.cr3",  "*.nef", "*.arw",  "*.raf", "*.orf", "*.rw2", "*.pef", "*.dng"};
    EXPECT_EQ(pictureFilePatterns(), expected);
}

// Every pattern the dialog offers leads to a reader that opens its kind.
TEST(PictureFilePatterns, EachPatternOpensItsKind)
{
    const std::map<QString, Content> kinds = {
        {"jpg", Content::Jpeg}, {"jpeg", Content::Jpeg}, {"bmp", Content::Bmp}, {"fits", Content::Fits},
        {"fit", Content::Fits}, {"fts", Content::Fits},  {"fz", Content::Fits}, {"png", Content::Png},
        {"tif", Content::Tiff}, {"tiff", Content::Tiff}, {"cr2", Content::Raw}, {"cr3", Content::Raw},
        {"nef", Content::Raw},  {"arw", Content::Raw},   {"raf", Content::Raw}, {"orf", Content::Raw},
        {"rw2", Content::Raw},  {"pef", Content::Raw},   {"dng", Content::Raw},
    };
    QTemporaryDir dir;
    for (const QString &pattern : pictureFilePatterns()) {
        ASSERT_TRUE(pattern.startsWith("*."));
        const QString extension = pattern.mid(2);
        ASSERT_EQ(kinds.count(extension), 1u) << extension.toStdString();
        const QString path = dir.filePath("sky." + extension);
        ASSERT_TRUE(writeFile(path, contentBytes(kinds.at(extension))));
        EXPECT_EQ(loadSkyImage(path).size(), kinds.at(extension) == Content::Raw ? kRawSize : QSize(6, 4))
            << extension.toStdString();
    }
}

TEST(LoadSkyImage, BitmapPixelsAndSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sky.bmp");
    ASSERT_TRUE(writeFile(path, makeBmp(smallBitmap())));
    const QImage image = loadSkyImage(path);
    expectSkyImageFormat(image);
    EXPECT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(image.pixel(4, 0), qRgb(200, 160, 160)); // top row is the last in the file
    EXPECT_EQ(image.pixel(0, 2), qRgb(200, 0, 0));
}

TEST(LoadSkyImage, MissingFileGivesFullPath)
{
    QTemporaryDir dir;
    for (const char *name : {"missing.jpg", "missing.bmp", "missing"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        EXPECT_EQ(errorText([&] { loadSkyImage(path); }), ("Cannot open file " + path).toStdString());
    }
}

TEST(LoadSkyImage, RelativeMissingFileGivesFullPath)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const std::string text = errorText([] { loadSkyImage(QStringLiteral("nebula.jpg")); });
    QDir::setCurrent(saved);
    EXPECT_EQ(text, ("Cannot open file " + QDir(dir.path()).absoluteFilePath("nebula.jpg")).toStdString());
}

TEST(LoadSkyImage, FolderCannotBeOpened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plates.bmp");
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(errorText([&] { loadSkyImage(path); }), ("Cannot open file " + path).toStdString());
}

TEST(LoadSkyImage, UnreadableFileCannotBeOpened)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.jpg");
    ASSERT_TRUE(writeFile(path, writeJpeg(testPattern(4, 4), JpegKind::Baseline444)));
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_EQ(errorText([&] { loadSkyImage(path); }), ("Cannot open file " + path).toStdString());
}

TEST(ImageByteLimit, OneGibibyteOrHalfTheMemory)
{
    const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
    EXPECT_EQ(imageByteLimit(), std::min<qint64>(qint64(1) << 30, physical / 2));
    // 200-megapixel pictures fit wherever the machine has 2 GB.
    if (physical >= (qint64(2) << 30)) {
        EXPECT_GE(imageByteLimit(), qint64(200'000'000) * 4);
    }
}

} // namespace
