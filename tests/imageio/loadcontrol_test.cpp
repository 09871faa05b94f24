// loadSkyPicture with a LoadControl: progress up to 100 % in every format, and cancelling before and during a read.
#include "formatfixtures.h"
#include "imagefixtures.h"
#include "imageio/base/imageerror.h"
#include "imageio/imageloader.h"

#include "support/namedcase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <png.h>
#include <tiffio.h>

namespace {

struct FormatCase : NamedCase
{
    const char *fileName;
    // A function and not the bytes themselves, so a file is built only when its test runs and not
    // when the cases are registered.
    std::function<Bytes()> write;
};

constexpr int kWidth = 300;
// Four rows make one percent, which leaves room for reports between the start and the end.
constexpr int kHeight = 400;

std::vector<double> ramp(int channels)
{
    std::vector<double> values(std::size_t(kWidth) * kHeight * std::size_t(channels));
    // Whole numbers below 60000, so they fit unsigned 16-bit samples. The pattern wraps: i = 1621
    // gives 59977 and i = 1622 gives 14.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = double((i * 37) % 60000);
    return values;
}

FitsPicture fitsPicture(bool compressed)
{
    FitsPicture picture;
    picture.bitpix = 16;
    // FITS stores 16-bit samples signed, and BZERO shifts them: the value 0 is stored as -32768
    // and 59999 as 27231.
    picture.bzero = 32768;
    picture.axes = {kWidth, kHeight};
    picture.values = ramp(1);
    picture.compressed = compressed;
    return picture;
}

BmpLayout bitmap()
{
    BmpLayout s;
    s.width = kWidth;
    s.height = kHeight;
    s.bitCount = 24;
    // Bitmap rows with a positive height run from the bottom up and pixels are stored B, G, R. The
    // casts wrap at 256, so x = 299 gives 43. A row is 300 * 3 = 900 bytes, already a multiple of
    // four, so padRow has nothing to add here.
    for (int row = 0; row < kHeight; ++row) {
        Bytes bytes;
        for (int x = 0; x < kWidth; ++x)
            bytes.insert(bytes.end(), {std::uint8_t(x), std::uint8_t(row), 200});
        const Bytes padded = padRow(bytes);
        s.pixels.insert(s.pixels.end(), padded.begin(), padded.end());
    }
    return s;
}

// The cases pass 0 for strips and 64 for tiles. Neither side divides by 64 (300 = 4 * 64 + 44, 400
// = 6 * 64 + 16), so the right and bottom tiles are partly filled.
TiffPicture tiffPicture(std::uint32_t tileSize)
{
    TiffPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.bitsPerSample = 16;
    picture.tileSize = tileSize;
    picture.samples = ramp(1);
    return picture;
}

PngPicture pngPicture()
{
    PngPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.colourType = PNG_COLOR_TYPE_GRAY;
    picture.bitDepth = 16;
    const std::vector<double> values = ramp(1);
    // Converts the doubles to the sample type; nothing is lost, as ramp gives whole numbers only.
    picture.samples.assign(values.begin(), values.end());
    return picture;
}

class LoadControlFormats : public ::testing::TestWithParam<FormatCase>
{
protected:
    // Writes this case's file and returns its path. The failure check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QString write()
    {
        const QString path = dir.filePath(QString::fromLatin1(GetParam().fileName));
        EXPECT_TRUE(writeFile(path, GetParam().write()));
        return path;
    }

    // Lives as long as the test's fixture and removes the file with it, so a path from write() is
    // good only within that test.
    QTemporaryDir dir;
};

TEST_P(LoadControlFormats, ProgressGrowsToAHundredAndThePictureIsTheSame)
{
    const QString path = write();
    std::vector<int> reports;
    LoadControl control([&reports](int percent) { reports.push_back(percent); });
    const SkyPicture controlled = loadSkyPicture(path, control);
    const SkyPicture plain = loadSkyPicture(path);
    EXPECT_EQ(controlled.display, plain.display);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    // Strictly rising, so no percentage may be reported twice, even though many rows fall on the
    // same one.
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LT(reports[i - 1], reports[i]);
    // More than the start and the end: the rows in between are reported.
    EXPECT_GE(reports.size(), 3u);
}

TEST_P(LoadControlFormats, ACancelledControlReadsNothing)
{
    const QString path = write();
    LoadControl control;
    control.cancel();
    EXPECT_THROW(loadSkyPicture(path, control), LoadCancelled);
}

TEST_P(LoadControlFormats, CancellingDuringTheReadEndsIt)
{
    const QString path = write();
    int last = -1;
    // The callback has to reach the control it is passed to, which does not exist yet when the
    // lambda is written. The pointer is captured by reference and filled in before the load
    // starts.
    LoadControl *self = nullptr;
    LoadControl control([&](int percent) {
        last = percent;
        // As another thread would, once the read is under way.
        if (percent > 0)
            self->cancel();
    });
    self = &control;
    EXPECT_THROW(loadSkyPicture(path, control), LoadCancelled);
    // The callback cancels at its first report above 0; a read that carried on to the end would
    // have left 100 here.
    EXPECT_LT(last, 100);
    // The same file reads whole with a fresh control.
    LoadControl fresh;
    EXPECT_EQ(loadSkyPicture(path, fresh).display.size(), QSize(kWidth, kHeight));
}

// JPEG and TIFF appear in several layouts, since each has to report progress and notice a cancel
// while reading.
INSTANTIATE_TEST_SUITE_P(
    Formats, LoadControlFormats,
    ::testing::Values(
        FormatCase{"Jpeg", "sky.jpg",
                   [] { return writeJpeg(testPattern(kWidth, kHeight), JpegKind::Baseline420); }},
        FormatCase{"ProgressiveJpeg", "sky.jpeg",
                   [] { return writeJpeg(testPattern(kWidth, kHeight), JpegKind::Progressive); }},
        FormatCase{"GreyJpeg", "grey.jpg",
                   [] { return writeJpeg(testPattern(kWidth, kHeight), JpegKind::Grey); }},
        FormatCase{"Bmp", "sky.bmp", [] { return makeBmp(bitmap()); }},
        FormatCase{"Png16", "sky.png", [] { return writePng(pngPicture()); }},
        FormatCase{"TiffStrips", "sky.tif", [] { return writeTiff(tiffPicture(0)); }},
        FormatCase{"TiffTiles", "tiles.tiff", [] { return writeTiff(tiffPicture(64)); }},
        FormatCase{"Fits", "sky.fits", [] { return writeFits(fitsPicture(false)); }},
        FormatCase{"RiceFits", "sky.fz", [] { return writeFits(fitsPicture(true)); }}),
    caseName);

TEST(LoadControl, TheSynchronousLoaderStillReadsWithoutOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sky.jpg"));
    ASSERT_TRUE(writeFile(path, writeJpeg(testPattern(40, 30), JpegKind::Baseline444)));
    EXPECT_EQ(loadSkyPicture(path).display.size(), QSize(40, 30));
    EXPECT_EQ(loadSkyImage(path).size(), QSize(40, 30));
}

TEST(LoadControl, AFailedReadIsAnImageErrorNotACancel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("junk.bmp"));
    ASSERT_TRUE(writeFile(path, Bytes{'X', 'X', 0, 0}));
    LoadControl control;
    EXPECT_THROW(loadSkyPicture(path, control), ImageError);
    // A failed load must leave the control untouched, so that a caller can tell a broken file from
    // a cancelled one.
    EXPECT_FALSE(control.isCancelled());
}

TEST(LoadControl, SpansMapTheReportsOfAPhase)
{
    std::vector<int> reports;
    LoadControl control([&reports](int percent) { reports.push_back(percent); });
    {
        // reportLoadProgress takes no control; it finds the one this scope installs, until the
        // block ends.
        const LoadControlScope scope(control);
        {
            // Reports inside this span cover 0 to 50 %, so 1 of 2 becomes 25. The inner braces end
            // the span before the next one starts; otherwise the next would be nested in it.
            const LoadProgressSpan first(0, 0.5);
            reportLoadProgress(1, 2);
        }
        const LoadProgressSpan second(0.5, 1);
        // A span is relative to the one around it: the second half of 50 to 100 % starts at 0.5 +
        // 0.5 * 0.5 = 0.75, so a report of 0 gives 75.
        const LoadProgressSpan inner(0.5, 1);
        reportLoadProgress(0, 1);
    }
    // No control installed: nothing is reported, nothing throws.
    reportLoadProgress(1, 1);
    EXPECT_EQ(reports, (std::vector<int>{25, 75}));
}

} // namespace
