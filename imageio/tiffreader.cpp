// TIFF through libtiff, the first image of the file: grey (min-is-black or
// min-is-white), RGB and palette images, in strips or tiles, samples
// interleaved or in planes, any compression libtiff decodes. 1 to 8 bits
// per sample are shown as they are; 16-bit integer and 32 or 64-bit
// floating-point samples go through the display stretch. Extra samples
// (alpha) are left out. Other kinds libtiff can turn into RGBA (YCbCr, CMYK,
// CIE Lab...) are shown through its RGBA interface.
//
// Rows the file cannot deliver (a file cut short, a damaged strip) are
// black; a file of which not one row can be read is an error. libtiff's
// messages never reach stderr: the handlers of the handle, and the
// process-wide ones for messages raised without a handle, keep the first
// error for the exception.

#include "imageio/base/imageerror.h"
#include "imageio/base/imagelimits.h"
#include "imageio/base/loadcontrol.h"
#include "imageio/decoders_p.h"
#include "imageio/deep/samplebuffer.h"

#include <QRgb>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <tiffio.h>

namespace imagedecode {

namespace {

constexpr std::uint32_t black = 0xff000000u;
// Decoding buffers (a row, a band of tiles) beyond this are refused.
constexpr std::uint64_t kMaxBufferBytes = 64u << 20;

// Bytes in memory or an open file, read at positions libtiff chooses. The
// file is read the same way as the memory, so that both give one outcome.
struct Source
{
    const uchar *data = nullptr;
    std::uint64_t size = 0;
    std::FILE *file = nullptr;
    std::uint64_t position = 0;
    // Where the file stands, so that reading on needs no seek.
    std::uint64_t filePosition = UINT64_MAX;
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t length)
{
    auto *s = static_cast<Source *>(handle);
    if (length <= 0 || s->position >= s->size)
        return 0;
    const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(length), s->size - s->position);
    std::size_t got = 0;
    if (s->file) {
        if (s->filePosition != s->position) {
            if (fseeko(s->file, off_t(s->position), SEEK_SET) != 0) {
                s->filePosition = UINT64_MAX;
                return 0;
            }
        }
        got = std::fread(buffer, 1, std::size_t(take), s->file);
        s->filePosition = got == take ? s->position + got : UINT64_MAX;
    } else {
        std::memcpy(buffer, s->data + s->position, std::size_t(take));
        got = std::size_t(take);
    }
    s->position += got;
    return tmsize_t(got);
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *s = static_cast<Source *>(handle);
    const auto signedOffset = static_cast<std::int64_t>(offset);
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = std::int64_t(s->position);
    else if (whence == SEEK_END)
        base = std::int64_t(s->size);
    if ((signedOffset > 0 && base > std::numeric_limits<std::int64_t>::max() - signedOffset)
        || base + signedOffset < 0)
        return toff_t(-1);
    s->position = std::uint64_t(base + signedOffset);
    return s->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<Source *>(handle)->size;
}

int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t)
{ }

// The first error libtiff reports while one picture is read.
struct Messages
{
    std::string firstError;

    void add(const char *format, va_list args)
    {
        if (!firstError.empty())
            return;
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        firstError = text;
    }
};

thread_local Messages *tl_messages = nullptr;

int onHandleError(TIFF *, void *user, const char *, const char *format, va_list args)
{
    static_cast<Messages *>(user)->add(format, args);
    return 1;
}

int onHandleWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

void onStrayError(thandle_t, const char *, const char *format, va_list args)
{
    if (tl_messages)
        tl_messages->add(format, args);
}

void silenceLibrary()
{
    static const bool done = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
        TIFFSetErrorHandlerExt(onStrayError);
        return true;
    }();
    (void)done;
}

// Closes the file and the options however the read ends.
class TiffHandle
{
public:
    TiffHandle(Source &source, Messages &messages, qint64 maxBytes)
    {
        silenceLibrary();
        tl_messages = &messages;
        m_options = TIFFOpenOptionsAlloc();
        if (!m_options)
            return;
        TIFFOpenOptionsSetErrorHandlerExtR(m_options, onHandleError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(m_options, onHandleWarning, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(m_options, tmsize_t(maxBytes));
        // "m": no memory mapping (there is no file to map anyway).
        m_tiff = TIFFClientOpenExt("TIFF", "rm", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                   mapProc, unmapProc, m_options);
    }
    ~TiffHandle()
    {
        if (m_tiff)
            TIFFClose(m_tiff);
        if (m_options)
            TIFFOpenOptionsFree(m_options);
        tl_messages = nullptr;
    }
    TiffHandle(const TiffHandle &) = delete;
    TiffHandle &operator=(const TiffHandle &) = delete;

    TIFF *get() const { return m_tiff; }

private:
    TIFFOpenOptions *m_options = nullptr;
    TIFF *m_tiff = nullptr;
};

[[noreturn]] void throwTiffError(const std::string &message)
{
    throw ImageError("TIFF error: " + message);
}

[[noreturn]] void throwTiffError(const Messages &messages, const char *otherwise)
{
    throwTiffError(messages.firstError.empty() ? std::string(otherwise) : messages.firstError);
}

enum class Colour { Grey, Rgb, Palette };

struct Layout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    Colour colour = Colour::Grey;
    int channels = 1;
    bool minIsWhite = false;

    bool separate() const { return planar == PLANARCONFIG_SEPARATE && samplesPerPixel > 1; }
    // Bits of one pixel in a row as stored: every sample, or one per plane.
    std::uint64_t pixelBits() const
    {
        return std::uint64_t(bitsPerSample) * (separate() ? 1 : samplesPerPixel);
    }
    std::uint64_t rowBytes() const { return (std::uint64_t(width) * pixelBits() + 7) / 8; }
    int planes() const { return separate() ? channels : 1; }
};

// Hands each row the file holds to consume(plane, row, bytes), plane by
// plane, rows in order; returns the rows delivered per plane. A row or tile
// libtiff cannot decode ends its plane. Progress is reported, and a
// cancelled read ends, between rows or bands of tiles.
template<class Consume>
std::vector<std::uint32_t> forEachRow(TIFF *tiff, const Layout &l, const Messages &messages, Consume consume)
{
    std::vector<std::uint32_t> rowsRead(std::size_t(l.planes()), 0);
    const std::uint64_t rowBytes = l.rowBytes();
    if (!TIFFIsTiled(tiff)) {
        const tmsize_t scanline = TIFFScanlineSize(tiff);
        if (scanline <= 0 || std::uint64_t(scanline) < rowBytes || std::uint64_t(scanline) > kMaxBufferBytes)
            throwTiffError(messages, "rows of unexpected size");
        std::vector<uchar> row(static_cast<std::size_t>(scanline));
        for (int plane = 0; plane < l.planes(); ++plane) {
            std::uint32_t y = 0;
            for (; y < l.height; ++y) {
                if (y % kRowsPerCheckpoint == 0)
                    reportLoadProgress(double(plane) * l.height + y, double(l.planes()) * l.height);
                if (TIFFReadScanline(tiff, row.data(), y, std::uint16_t(plane)) < 0)
                    break;
                consume(plane, y, row.data());
            }
            rowsRead[std::size_t(plane)] = y;
        }
        return rowsRead;
    }

    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    const tmsize_t tileSize = TIFFTileSize(tiff);
    const tmsize_t tileRowSize = TIFFTileRowSize(tiff);
    // Tiles start on whole bytes of a row only if their width in bits is a
    // multiple of 8 (the format asks for multiples of 16 pixels).
    if (tileWidth == 0 || tileLength == 0 || tileSize <= 0 || tileRowSize <= 0
        || (std::uint64_t(tileWidth) * l.pixelBits()) % 8 != 0
        || std::uint64_t(tileRowSize) < (std::uint64_t(tileWidth) * l.pixelBits()) / 8
        || std::uint64_t(tileSize) < std::uint64_t(tileRowSize) * tileLength)
        throwTiffError(messages, "tiles of unexpected size");
    const std::uint32_t bandRows = std::min(tileLength, l.height);
    if (std::uint64_t(tileSize) > kMaxBufferBytes || rowBytes * bandRows > kMaxBufferBytes)
        throwTiffError("tiles too large");
    std::vector<uchar> tile(static_cast<std::size_t>(tileSize));
    std::vector<uchar> band(std::size_t(rowBytes * bandRows));
    const std::uint64_t tileBytes = std::uint64_t(tileWidth) * l.pixelBits() / 8;
    for (int plane = 0; plane < l.planes(); ++plane) {
        std::uint32_t y = 0;
        for (; y < l.height; y += tileLength) {
            reportLoadProgress(double(plane) * l.height + y, double(l.planes()) * l.height);
            const std::uint32_t rows = std::min(tileLength, l.height - y);
            bool ok = true;
            for (std::uint32_t x = 0; x < l.width && ok; x += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), x, y, 0, std::uint16_t(plane)) < 0) {
                    ok = false;
                    break;
                }
                const std::uint64_t offset = std::uint64_t(x) * l.pixelBits() / 8;
                const std::size_t take = std::size_t(std::min(tileBytes, rowBytes - offset));
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(band.data() + r * rowBytes + offset,
                                tile.data() + std::size_t(r) * std::size_t(tileRowSize), take);
            }
            if (!ok)
                break;
            for (std::uint32_t r = 0; r < rows; ++r)
                consume(plane, y + r, band.data() + r * rowBytes);
        }
        rowsRead[std::size_t(plane)] = std::min(y, l.height);
    }
    return rowsRead;
}

void requireSomeRows(const std::vector<std::uint32_t> &rowsRead, const Messages &messages)
{
    if (std::all_of(rowsRead.begin(), rowsRead.end(), [](std::uint32_t n) { return n == 0; }))
        throwTiffError(messages, "no image data could be read");
}

// Sample i of a row of samples of `bits` bits each (1, 2, 4 or 8).
inline unsigned smallSample(const uchar *row, std::uint64_t i, int bits)
{
    if (bits == 8)
        return row[i];
    const std::uint64_t bit = i * std::uint64_t(bits);
    return (row[bit >> 3] >> (8 - bits - int(bit & 7))) & ((1u << bits) - 1);
}

// 1 to 8 bits per sample, straight into the picture.
QImage readPlain(TIFF *tiff, const Layout &l, const Messages &messages, QImage image)
{
    const int bits = l.bitsPerSample;
    const unsigned top = (1u << bits) - 1;
    std::uint32_t palette[256];
    if (l.colour == Colour::Palette) {
        std::uint16_t *red = nullptr;
        std::uint16_t *green = nullptr;
        std::uint16_t *blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            throwTiffError(messages, "palette image without a colour map");
        // Colour maps hold 16-bit values; some writers put 8-bit ones there.
        const unsigned entries = top + 1;
        bool eightBit = true;
        for (unsigned i = 0; i < entries; ++i)
            if (red[i] > 255 || green[i] > 255 || blue[i] > 255)
                eightBit = false;
        const int shift = eightBit ? 0 : 8;
        for (unsigned i = 0; i < entries; ++i)
            palette[i] = qRgb(red[i] >> shift, green[i] >> shift, blue[i] >> shift);
    } else {
        for (unsigned i = 0; i <= top; ++i) {
            unsigned g = (i * 255 + top / 2) / top;
            if (l.minIsWhite)
                g = 255 - g;
            palette[i] = qRgb(int(g), int(g), int(g));
        }
    }

    const std::uint64_t step = l.separate() ? 1 : l.samplesPerPixel;
    if (l.separate())
        image.fill(black);
    const auto rowsRead = forEachRow(tiff, l, messages, [&](int plane, std::uint32_t y, const uchar *row) {
        auto *out = reinterpret_cast<std::uint32_t *>(image.scanLine(int(y)));
        if (l.colour == Colour::Rgb && !l.separate()) {
            for (std::uint32_t x = 0; x < l.width; ++x) {
                const uchar *p = row + x * step;
                out[x] = qRgb(p[0], p[1], p[2]);
            }
        } else if (l.colour == Colour::Rgb) {
            const int shift = 16 - 8 * plane;
            for (std::uint32_t x = 0; x < l.width; ++x)
                out[x] |= std::uint32_t(row[x]) << shift;
        } else {
            for (std::uint32_t x = 0; x < l.width; ++x)
                out[x] = palette[smallSample(row, x * step, bits)];
        }
    });
    requireSomeRows(rowsRead, messages);
    if (!l.separate()) {
        for (std::uint32_t y = rowsRead[0]; y < l.height; ++y) {
            auto *out = reinterpret_cast<std::uint32_t *>(image.scanLine(int(y)));
            std::fill(out, out + l.width, black);
        }
    }
    return image;
}

// 16-bit integer or floating-point samples through the display stretch.
template<class T, class FileSample, class ValueOf>
QImage readDeep(TIFF *tiff, const Layout &l, const Messages &messages, QImage image, qint64 maxImageBytes,
                ValueOf valueOf, std::shared_ptr<const PictureSamples> *kept)
{
    using Samples = SampleBuffer<T>;
    Samples samples(l.width, l.height, l.channels,
                    l.separate() ? Samples::Layout::Planar : Samples::Layout::Interleaved, maxImageBytes);
    const std::size_t step = l.separate() ? 1 : l.samplesPerPixel;
    const int channels = l.channels;
    std::vector<std::uint32_t> rowsRead;
    {
        const LoadProgressSpan reading(0, 0.8);
        rowsRead = forEachRow(tiff, l, messages, [&](int plane, std::uint32_t y, const uchar *row) {
            const auto *src = reinterpret_cast<const FileSample *>(row);
            if (l.separate()) {
                T *dst = samples.row(y, plane);
                for (std::uint32_t x = 0; x < l.width; ++x)
                    dst[x] = T(src[x]);
                return;
            }
            if constexpr (std::is_same_v<T, FileSample>) {
                if (step == std::size_t(channels)) {
                    std::memcpy(samples.row(y), src, std::size_t(l.width) * step * sizeof(T));
                    return;
                }
            }
            T *dst = samples.row(y);
            for (std::uint32_t x = 0; x < l.width; ++x)
                for (int c = 0; c < channels; ++c)
                    dst[std::size_t(x) * std::size_t(channels) + std::size_t(c)]
                        = T(src[x * step + std::size_t(c)]);
        });
    }
    requireSomeRows(rowsRead, messages);
    if (l.separate()) {
        for (int c = 0; c < channels; ++c)
            samples.setRowsRead(c, rowsRead[std::size_t(c)]);
    } else {
        samples.setRowsReadAll(rowsRead[0]);
    }
    const LoadProgressSpan rendering(0.8, 1);
    renderSamples(samples, valueOf, false, image);
    keepSamples(samples, valueOf, false, kept);
    return image;
}

// Everything else libtiff can show as 8-bit RGBA, written straight into
// the picture's 32-bit rows and rearranged in place.
QImage readRgba(TIFF *tiff, const Layout &l, const Messages &messages, QImage image)
{
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tiff, why))
        throwTiffError(why);
    image.fill(0);
    auto *raster = reinterpret_cast<std::uint32_t *>(image.bits());
    // One call of libtiff's for the whole picture: cancelled only before and after it.
    reportLoadProgress(0, 1);
    if (!TIFFReadRGBAImageOriented(tiff, l.width, l.height, raster, ORIENTATION_TOPLEFT, 0))
        throwTiffError(messages, "the image data cannot be read");
    reportLoadProgress(1, 1);
    const std::size_t count = std::size_t(l.width) * l.height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = raster[i];
        raster[i] = qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)));
    }
    return image;
}

QImage readImage(TIFF *tiff, const Messages &messages, qint64 maxImageBytes,
                 std::shared_ptr<const PictureSamples> *kept)
{
    Layout l;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width)
        || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height))
        throwTiffError(messages, "no image size");
    checkImageSize(l.width, l.height, maxImageBytes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    bool known = true;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
        l.minIsWhite = true;
        [[fallthrough]];
    case PHOTOMETRIC_MINISBLACK:
        l.colour = Colour::Grey;
        l.channels = 1;
        break;
    case PHOTOMETRIC_RGB:
        l.colour = Colour::Rgb;
        l.channels = 3;
        break;
    case PHOTOMETRIC_PALETTE:
        l.colour = Colour::Palette;
        l.channels = 1;
        break;
    default:
        known = false;
        break;
    }
    // More samples than a few extra channels is no picture of ours.
    known = known && l.samplesPerPixel >= l.channels && l.samplesPerPixel <= 8;
    const int bits = l.bitsPerSample;
    const bool small = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const std::uint16_t format = l.sampleFormat;

    QImage image = allocateImage(l.width, l.height, maxImageBytes);
    if (known && format == SAMPLEFORMAT_UINT
        && ((l.colour != Colour::Rgb && small) || (l.colour == Colour::Rgb && bits == 8)))
        return readPlain(tiff, l, messages, std::move(image));
    if (known && l.colour != Colour::Palette && bits == 16
        && (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT)) {
        const bool isSigned = format == SAMPLEFORMAT_INT;
        const bool white = l.minIsWhite;
        return readDeep<std::uint16_t, std::uint16_t>(
            tiff, l, messages, std::move(image), maxImageBytes,
            [isSigned, white](std::uint16_t v) {
                const double value = isSigned ? double(std::int16_t(v)) : double(v);
                return white ? (isSigned ? -value : 65535 - value) : value;
            },
            kept);
    }
    if (known && l.colour != Colour::Palette && format == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64)) {
        const double sign = l.minIsWhite ? -1 : 1;
        auto valueOf = [sign](float v) { return sign * double(v); };
        if (bits == 32)
            return readDeep<float, float>(tiff, l, messages, std::move(image), maxImageBytes, valueOf, kept);
        return readDeep<float, double>(tiff, l, messages, std::move(image), maxImageBytes, valueOf, kept);
    }
    return readRgba(tiff, l, messages, std::move(image));
}

} // namespace

QImage readTiff(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes,
                std::shared_ptr<const PictureSamples> *kept)
{
    if (maxImageBytes < 0)
        maxImageBytes = imageByteLimit();
    Source source;
    if (file) {
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
            source.size = std::uint64_t(info.st_size);
        } else if (fseeko(file, 0, SEEK_END) == 0) {
            const off_t end = ftello(file);
            source.size = end > 0 ? std::uint64_t(end) : 0;
        }
        source.file = file;
    } else {
        source.data = data;
        source.size = size;
    }
    Messages messages;
    TiffHandle handle(source, messages, maxImageBytes);
    if (!handle.get())
        throwTiffError(messages, "not a TIFF file");
    return readImage(handle.get(), messages, maxImageBytes, kept);
}

} // namespace imagedecode
