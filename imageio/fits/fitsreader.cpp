// FITS pictures through cfitsio, read into samples and shown through the stretch.
//
// The first HDU holding an image of at least two axes, primary or
// extension, tile-compressed ones included (cfitsio shows those as images).
// Every BITPIX; BZERO and BSCALE applied; blank pixels (BLANK, NaN) black.
// A cube of exactly three planes is shown in colour (red, green, blue), any
// other cube by its first plane. Every picture goes through the display
// stretch.
//
// FITS stores the lowest row of the picture first, unless ROWORDER says
// TOP-DOWN: the program's Y (from the top, from 0) of file row j (from 1)
// is NAXIS2 - j, its X of column i is i - 1.
//
// What cfitsio 4.2.0 does with hostile files, found by fuzzing, is kept
// from it: headers are checked first (headerrules.h), bytes in memory
// never reach its memory driver (fitsopen.h), nothing in a partial last
// record is asked of it, and a compressed image's tile rows are checked
// before a pixel is read (tiletable.h).

#include "imageio/fits/fitsreader.h"

#include "imageio/base/imagelimits.h"
#include "imageio/base/loadcontrol.h"
#include "imageio/deep/samplebuffer.h"
#include "imageio/fits/fitserror.h"
#include "imageio/fits/fitsopen.h"
#include "imageio/fits/imagelayout.h"
#include "imageio/fits/tiletable.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <fitsio.h>

namespace imagedecode {

namespace fits {

namespace {

// Samples asked of cfitsio at a time: large enough for its direct reads,
// small enough that a damaged block costs little.
constexpr qint64 kBlockSamples = 1 << 18;

// The shares of a read's progress: the tile checks of a compressed image up
// to the first, reading the samples up to the second, then the display.
constexpr double kCheckShare = 0.2;
constexpr double kReadShare = 0.9;

double keyValue(fitsfile *file, const char *name, double otherwise)
{
    int status = 0;
    double value = otherwise;
    if (fits_read_key(file, TDOUBLE, name, &value, nullptr, &status) > 0) {
        fits_clear_errmsg();
        return otherwise;
    }
    return value;
}

bool rowsTopDown(fitsfile *file)
{
    int status = 0;
    char value[FLEN_VALUE] = {};
    if (fits_read_key(file, TSTRING, "ROWORDER", value, nullptr, &status) > 0) {
        fits_clear_errmsg();
        return false;
    }
    return QByteArray(value).trimmed().compare("TOP-DOWN", Qt::CaseInsensitive) == 0;
}

// How much of each plane (1 or 3) the file can deliver, in rows from the
// first. cfitsio reads whole 2880-byte records, and when the last record of
// a file cut short is partial, the read fails yet cfitsio keeps the buffer
// as if it held that record: every later read of it returns stale bytes
// (the header's, in a fuzzed file) without an error. So nothing that lies
// in a partial record is ever asked of it; rows past the last whole record
// are black.
ReadableRowsPerPlane uncompressedRows(fitsfile *file, const ImageLayout &layout, int planes,
                                      std::uint64_t usable)
{
    int status = 0;
    LONGLONG headerStart = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    if (fits_get_hduaddrll(file, &headerStart, &dataStart, &dataEnd, &status) > 0)
        throwFitsError(status);
    const std::uint64_t rowBytes = std::uint64_t(layout.axes[0]) * std::uint64_t(std::abs(layout.bitpix) / 8);
    const std::uint64_t planeBytes = rowBytes * std::uint64_t(layout.axes[1]);
    ReadableRowsPerPlane rows;
    for (int p = 0; p < planes; ++p) {
        const std::uint64_t start = std::uint64_t(dataStart) + std::uint64_t(p) * planeBytes;
        const std::uint64_t whole = usable > start ? (usable - start) / rowBytes : 0;
        rows.push_back(qint64(std::min<std::uint64_t>(whole, std::uint64_t(layout.axes[1]))));
    }
    return rows;
}

ReadableRowsPerPlane readableRows(fitsfile *file, const ImageLayout &layout, int planes, qint64 maxBytes,
                                  std::uint64_t fileSize)
{
    const std::uint64_t usable = fileSize / 2880 * 2880;
    int status = 0;
    const int compressed = fits_is_compressed_image(file, &status);
    if (status > 0)
        throwFitsError(status);
    return compressed ? compressedImageRows(file, layout, planes, maxBytes, fileSize, usable)
                      : uncompressedRows(file, layout, planes, usable);
}

// Reads the first `available` rows of one plane (from 1), row block by row
// block; a block cfitsio cannot deliver (a damaged tile) is read again row
// by row, and the first row that fails ends the plane.
template<class T>
void readPlane(fitsfile *file, int datatype, T *nullValue, const ImageLayout &layout, LONGLONG plane,
               qint64 available, SampleBuffer<T> &samples, int channel)
{
    std::vector<LONGLONG> first(std::size_t(layout.naxis), 1);
    if (layout.naxis >= 3)
        first[2] = plane;
    const qint64 width = samples.width();
    qint64 rowsPerBlock = std::max<qint64>(1, kBlockSamples / width);
    qint64 r = 0;
    while (r < available) {
        reportLoadProgress(double(r), double(available));
        const qint64 rows = std::min(rowsPerBlock, available - r);
        first[1] = r + 1;
        int status = 0;
        int anyNull = 0;
        fits_read_pixll(file, datatype, first.data(), LONGLONG(rows * width), nullValue,
                        samples.row(r, channel), &anyNull, &status);
        // Values beyond the range of floats arrive clipped; good enough to look at.
        if (status == NUM_OVERFLOW)
            status = 0;
        if (status > 0) {
            fits_clear_errmsg();
            if (rows == 1)
                break;
            rowsPerBlock = 1;
            continue;
        }
        r += rows;
    }
    samples.setRowsRead(channel, r);
}

template<class T, class ValueOf>
QImage readSamples(fitsfile *file, int datatype, T *nullValue, const ImageLayout &layout,
                   const ReadableRowsPerPlane &available, ValueOf valueOf, qint64 maxImageBytes,
                   std::shared_ptr<const PictureSamples> *kept)
{
    const qint64 width = layout.axes[0];
    const qint64 height = layout.axes[1];
    QImage image = allocateImage(width, height, maxImageBytes);
    const int channels = layout.colour ? 3 : 1;
    SampleBuffer<T> samples(width, height, channels, SampleBuffer<T>::Layout::Planar, maxImageBytes);
    for (int c = 0; c < channels; ++c) {
        const LoadProgressSpan plane(kCheckShare + (kReadShare - kCheckShare) * c / channels,
                                     kCheckShare + (kReadShare - kCheckShare) * (c + 1) / channels);
        readPlane(file, datatype, nullValue, layout, c + 1, available[std::size_t(c)], samples, c);
    }
    const bool bottomUp = !rowsTopDown(file);
    const LoadProgressSpan rendering(kReadShare, 1);
    renderSamples(samples, valueOf, bottomUp, image);
    keepSamples(samples, valueOf, bottomUp, kept);
    // A file cut short says so, for the window to tell why rows are black.
    qint64 delivered = height;
    for (const qint64 rows : available)
        delivered = std::min(delivered, rows);
    if (delivered < height)
        image.setText(QString::fromLatin1(kRowsDeliveredKey), QString::number(delivered));
    return image;
}

// The header of the picture's HDU as cards, for whoever reads its world
// coordinates; empty when cfitsio cannot give it (the picture still opens).
std::string headerCards(fitsfile *file)
{
    int status = 0;
    const int compressed = fits_is_compressed_image(file, &status);
    char *cards = nullptr;
    int count = 0;
    if (status == 0) {
        if (compressed)
            fits_convert_hdr2str(file, 0, nullptr, 0, &cards, &count, &status);
        else
            fits_hdr2str(file, 0, nullptr, 0, &cards, &count, &status);
    }
    std::string text;
    if (status == 0 && cards)
        text.assign(cards, std::size_t(count) * 80);
    if (cards) {
        int freeStatus = 0;
        fits_free_memory(cards, &freeStatus);
    }
    if (status > 0)
        fits_clear_errmsg();
    return text;
}

QImage readImage(fitsfile *file, qint64 maxImageBytes, std::uint64_t fileSize,
                 std::shared_ptr<const PictureSamples> *kept, std::string *header)
{
    if (maxImageBytes < 0)
        maxImageBytes = imageByteLimit();
    const ImageLayout layout = findImage(file);
    if (header)
        *header = headerCards(file);
    checkImageSize(layout.axes[0], layout.axes[1], maxImageBytes);
    ReadableRowsPerPlane available;
    {
        const LoadProgressSpan checking(0, kCheckShare);
        available = readableRows(file, layout, layout.colour ? 3 : 1, maxImageBytes, fileSize);
    }

    const double scale = keyValue(file, "BSCALE", 1);
    const double zero = keyValue(file, "BZERO", 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The raw BLANK value, as cfitsio delivers it once BZERO is added.
    const double blank = keyValue(file, "BLANK", nan) + zero;

    // 8 and 16-bit data in their common unscaled forms stay that small, and
    // their display is a table lookup; everything else is read as floats
    // with cfitsio applying BSCALE and BZERO and turning blanks into NaN.
    if (scale == 1 && (layout.bitpix == BYTE_IMG || layout.bitpix == SHORT_IMG)) {
        auto valueOf = [blank, nan](auto v) { return double(v) == blank ? nan : double(v); };
        if (layout.bitpix == BYTE_IMG && zero == 0)
            return readSamples<std::uint8_t>(file, TBYTE, nullptr, layout, available, valueOf, maxImageBytes,
                                             kept);
        if (layout.bitpix == BYTE_IMG && zero == -128)
            return readSamples<std::int8_t>(file, TSBYTE, nullptr, layout, available, valueOf, maxImageBytes,
                                            kept);
        if (layout.bitpix == SHORT_IMG && zero == 0)
            return readSamples<std::int16_t>(file, TSHORT, nullptr, layout, available, valueOf, maxImageBytes,
                                             kept);
        if (layout.bitpix == SHORT_IMG && zero == 32768)
            return readSamples<std::uint16_t>(file, TUSHORT, nullptr, layout, available, valueOf,
                                              maxImageBytes, kept);
    }
    float nullValue = std::numeric_limits<float>::quiet_NaN();
    return readSamples<float>(
        file, TFLOAT, &nullValue, layout, available, [](float v) { return double(v); }, maxImageBytes, kept);
}

} // namespace

} // namespace fits

QImage readFits(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes,
                std::shared_ptr<const PictureSamples> *kept, std::string *header)
{
    fits::checkHeaders(file, data, size);
    const fits::DescriptorFile source = file ? fits::DescriptorFile(file) : fits::DescriptorFile(data, size);
    const fits::FitsHandle handle(source);
    return fits::readImage(handle.get(), maxImageBytes, source.size(), kept, header);
}

} // namespace imagedecode
