// Windows bitmap (BMP) reader: OS/2 core headers and the Windows info
// headers (40, 52, 56, 64, 108 and 124 bytes), 1, 4, 8, 16, 24 and 32 bits
// per pixel, colour tables, bit fields, RLE8 and RLE4, bottom-up and
// top-down rows.
//
// Pixel data shorter than the header announces is not an error: the pixels
// the file holds are shown and every missing pixel is black. Nothing is read
// beyond the data, and only the picture itself is allocated at full size.

#include "imageio/base/bytestream.h"
#include "imageio/base/imageerror.h"
#include "imageio/base/imagelimits.h"
#include "imageio/base/loadcontrol.h"
#include "imageio/decoders_p.h"

#include <QRgb>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace imagedecode {

namespace {

constexpr std::uint32_t black = 0xff000000u;

enum Compression : std::uint32_t {
    biRgb = 0,
    biRle8 = 1,
    biRle4 = 2,
    biBitfields = 3,
    biAlphaBitfields = 6,
};

[[noreturn]] void notValid()
{
    throw ImageError("Bitmap image is not valid");
}

[[noreturn]] void readError()
{
    throw ImageError("Stream read error");
}

void readExactly(ByteStream &stream, void *dst, std::size_t n)
{
    if (stream.read(dst, n) != n)
        readError();
}

std::uint16_t u16(const uchar *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

std::uint32_t u32(const uchar *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

// One colour channel described by a bit mask, scaled to 0..255.
struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m)
        : mask(m)
    {
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    std::uint32_t operator()(std::uint32_t pixel) const
    {
        if (!max)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        return std::uint32_t((v * 255 + max / 2) / max);
    }
};

struct Header
{
    std::uint32_t size = 0; // 12: OS/2 core header, 40 to 124: Windows info header
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, always positive
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = biRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    bool core = false;
};

std::uint32_t *rowOf(QImage &image, const Header &h, std::int64_t fileRow)
{
    const std::int64_t y = h.topDown ? fileRow : h.height - 1 - fileRow;
    return reinterpret_cast<std::uint32_t *>(image.scanLine(int(y)));
}

// Converts the first `pixels` pixels of one file row.
void convertRow(const Header &h, const uchar *src, std::uint32_t *out, std::int64_t pixels,
                const std::uint32_t *palette, const std::vector<std::uint32_t> &lut16,
                const Channel *channels)
{
    switch (h.bitCount) {
    case 1:
        for (std::int64_t x = 0; x < pixels; ++x)
            out[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (std::int64_t x = 0; x < pixels; ++x)
            out[x] = palette[(x & 1) ? (src[x >> 1] & 0x0f) : (src[x >> 1] >> 4)];
        break;
    case 8:
        for (std::int64_t x = 0; x < pixels; ++x)
            out[x] = palette[src[x]];
        break;
    case 16:
        for (std::int64_t x = 0; x < pixels; ++x)
            out[x] = lut16[u16(src + 2 * x)];
        break;
    case 24:
        for (std::int64_t x = 0; x < pixels; ++x, src += 3)
            out[x] = qRgb(src[2], src[1], src[0]);
        break;
    case 32:
        if (channels == nullptr) {
            for (std::int64_t x = 0; x < pixels; ++x)
                out[x] = black | u32(src + 4 * x);
        } else {
            for (std::int64_t x = 0; x < pixels; ++x) {
                const std::uint32_t p = u32(src + 4 * x);
                out[x] = qRgb(int(channels[0](p)), int(channels[1](p)), int(channels[2](p)));
            }
        }
        break;
    }
}

void readUncompressed(ByteStream &stream, const Header &h, QImage &image, const std::uint32_t *palette)
{
    const std::uint64_t stride = ((std::uint64_t(h.width) * h.bitCount + 31) / 32) * 4;
    std::vector<uchar> row(stride);

    std::vector<std::uint32_t> lut16;
    Channel channels[3] = {Channel(h.masks[0]), Channel(h.masks[1]), Channel(h.masks[2])};
    const bool plain32 = h.bitCount == 32
        && (h.compression == biRgb
            || (h.masks[0] == 0xff0000u && h.masks[1] == 0xff00u && h.masks[2] == 0xffu));
    if (h.bitCount == 16) {
        lut16.resize(65536);
        for (std::uint32_t p = 0; p < 65536; ++p)
            lut16[p] = qRgb(int(channels[0](p)), int(channels[1](p)), int(channels[2](p)));
    }

    for (std::int64_t fileRow = 0; fileRow < h.height; ++fileRow) {
        if (fileRow % kRowsPerCheckpoint == 0)
            reportLoadProgress(double(fileRow), double(h.height));
        std::uint32_t *out = rowOf(image, h, fileRow);
        const std::size_t got = stream.read(row.data(), stride);
        // Whole pixels present in this row; the rest of the picture is black.
        const std::int64_t pixels = std::min<std::int64_t>(h.width, std::int64_t(got) * 8 / h.bitCount);
        convertRow(h, row.data(), out, pixels, palette, lut16, plain32 ? nullptr : channels);
        std::fill(out + pixels, out + h.width, black);
        if (got < stride) {
            for (++fileRow; fileRow < h.height; ++fileRow) {
                std::uint32_t *rest = rowOf(image, h, fileRow);
                std::fill(rest, rest + h.width, black);
            }
        }
    }
}

// Run-length coded pixels (RLE8, or RLE4 when nibbles). Pixels the runs do
// not reach (line ends, deltas, data ending early) stay black; runs beyond
// the right edge are cut off.
void readRunLength(ByteStream &stream, const Header &h, QImage &image, const std::uint32_t *palette,
                   bool nibbles)
{
    image.fill(black);
    std::int64_t x = 0;
    std::int64_t fileRow = 0;
    std::uint32_t *out = rowOf(image, h, 0);
    auto put = [&](unsigned index) {
        if (x < h.width)
            out[x] = palette[index];
        ++x;
    };
    for (;;) {
        const int count = stream.get();
        const int value = stream.get();
        if (count < 0 || value < 0)
            return;
        if (count > 0) {
            if (x >= h.width) {
                continue;
            }
            for (int i = 0; i < count && x < h.width; ++i)
                put(nibbles ? ((i & 1) ? value & 0x0f : value >> 4) : unsigned(value));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            if (++fileRow >= h.height)
                return;
            if (fileRow % kRowsPerCheckpoint == 0)
                reportLoadProgress(double(fileRow), double(h.height));
            out = rowOf(image, h, fileRow);
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta
            const int dx = stream.get();
            const int dy = stream.get();
            if (dx < 0 || dy < 0)
                return;
            x = std::min<std::int64_t>(x + dx, h.width);
            if (dy > 0) {
                fileRow += dy;
                if (fileRow >= h.height)
                    return;
                out = rowOf(image, h, fileRow);
            }
        } else { // `value` literal pixels, padded to an even number of bytes
            const int bytes = nibbles ? (value + 1) / 2 : value;
            uchar literal[256];
            const std::size_t got = stream.read(literal, std::size_t(bytes + (bytes & 1)));
            const int available = std::min<int>(value, int(got) * (nibbles ? 2 : 1));
            for (int i = 0; i < available; ++i)
                put(nibbles ? ((i & 1) ? literal[i / 2] & 0x0f : literal[i / 2] >> 4) : literal[i]);
            if (available < value)
                return;
        }
    }
}

// The 14-byte file header: the signature, and where the pixels start.
std::uint32_t readFileHeader(ByteStream &stream)
{
    uchar fileHeader[14];
    readExactly(stream, fileHeader, sizeof fileHeader);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        notValid();
    return u32(fileHeader + 10);
}

// The core or info header, with its size, picture size and pixel format
// checked; the compression is read but checked by checkCompression().
Header readInfoHeader(ByteStream &stream)
{
    uchar info[124];
    readExactly(stream, info, 4);
    Header h;
    h.size = u32(info);
    switch (h.size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        break;
    default:
        notValid();
    }
    readExactly(stream, info + 4, h.size - 4);

    int planes = 0;
    if (h.size == 12) {
        h.core = true;
        h.width = u16(info + 4);
        h.height = u16(info + 6);
        planes = u16(info + 8);
        h.bitCount = u16(info + 10);
    } else {
        h.width = std::int32_t(u32(info + 4));
        h.height = std::int32_t(u32(info + 8));
        planes = u16(info + 12);
        h.bitCount = u16(info + 14);
        h.compression = u32(info + 16);
        h.colorsUsed = u32(info + 32);
        if (h.size >= 52) {
            h.masks[0] = u32(info + 40);
            h.masks[1] = u32(info + 44);
            h.masks[2] = u32(info + 48);
        }
    }
    if (planes != 1)
        notValid();
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0)
        notValid();

    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        break;
    case 16:
    case 32:
        if (!h.core)
            break;
        [[fallthrough]];
    default:
        notValid();
    }
    return h;
}

// Checks the compression against the bit count and settles the channel
// masks: the defaults of plain 16- and 32-bit pixels, or the bit fields,
// which follow a plain 40-byte info header in the file.
void checkCompression(ByteStream &stream, Header &h)
{
    switch (h.compression) {
    case biRgb:
        if (h.bitCount == 16) {
            h.masks[0] = 0x7c00;
            h.masks[1] = 0x03e0;
            h.masks[2] = 0x001f;
        } else if (h.bitCount == 32) {
            h.masks[0] = 0xff0000;
            h.masks[1] = 0x00ff00;
            h.masks[2] = 0x0000ff;
        }
        break;
    case biRle8:
        if (h.bitCount != 8)
            notValid();
        break;
    case biRle4:
        if (h.bitCount != 4)
            notValid();
        break;
    case biBitfields:
    case biAlphaBitfields:
        if (h.bitCount != 16 && h.bitCount != 32)
            notValid();
        if (h.size == 40) {
            uchar masks[16];
            const std::size_t n = h.compression == biAlphaBitfields ? 16 : 12;
            readExactly(stream, masks, n);
            h.masks[0] = u32(masks);
            h.masks[1] = u32(masks + 4);
            h.masks[2] = u32(masks + 8);
        }
        break;
    default:
        notValid();
    }
}

// The colour table of a picture of up to 8 bits per pixel into `palette`;
// entries the table does not have stay black.
void readColourTable(ByteStream &stream, const Header &h, std::uint32_t (&palette)[256])
{
    std::fill(std::begin(palette), std::end(palette), black);
    if (h.bitCount > 8)
        return;
    const std::uint32_t capacity = 1u << h.bitCount;
    const std::uint32_t entries = (h.core || h.colorsUsed == 0) ? capacity : std::min(h.colorsUsed, capacity);
    const int entrySize = h.core ? 3 : 4;
    uchar table[256 * 4];
    readExactly(stream, table, std::size_t(entries) * entrySize);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const uchar *e = table + i * entrySize;
        palette[i] = qRgb(e[2], e[1], e[0]);
    }
}

// The pixels start where the file header says; an offset pointing back
// into the headers is taken to mean "right after them".
void readPixels(ByteStream &stream, std::uint32_t pixelOffset, const Header &h, QImage &image,
                const std::uint32_t *palette)
{
    if (pixelOffset > stream.position())
        stream.skip(pixelOffset - stream.position());
    if (h.compression == biRle8 || h.compression == biRle4)
        readRunLength(stream, h, image, palette, h.compression == biRle4);
    else
        readUncompressed(stream, h, image, palette);
}

} // namespace

QImage readBmp(ByteStream &stream, qint64 maxImageBytes)
{
    const std::uint32_t pixelOffset = readFileHeader(stream);
    Header h = readInfoHeader(stream);
    checkCompression(stream, h);
    std::uint32_t palette[256];
    readColourTable(stream, h, palette);
    // Only now, with every header field checked, is the picture allocated.
    QImage image = allocateImage(h.width, h.height, maxImageBytes);
    readPixels(stream, pixelOffset, h, image, palette);
    return image;
}

} // namespace imagedecode
