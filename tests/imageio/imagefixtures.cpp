// Test pictures, and bitmap and JPEG files built from them on the spot.
#include "imagefixtures.h"

#include <QFile>

#include <cstdio>
#include <jpeglib.h>

// Makes image files in memory for the tests: JPEG through libjpeg, bitmaps byte by byte. writeJpeg
// encodes a QImage, such as one from testPattern, in the colour layout and sampling asked for.
// makeBmp writes the fields of a BmpLayout as given, without checking that they agree, so a test
// can describe a broken bitmap as easily as a sound one; put16 and put32 supply its little-endian
// numbers. writeFile then puts any of these bytes on disk.
Bytes writeJpeg(const QImage &source, JpegKind kind, int quality)
{
    // Gives four bytes a pixel, which the cast to QRgb below relies on, and keeps the alpha that
    // the CMYK kind uses.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Set before the compressor is created, because errors there already go through it. The
    // standard handler ends the program on a fatal error, so no failure returns to the caller.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // With a null buffer libjpeg allocates one itself and may replace it as the output grows. The
    // pointer and size are final only after jpeg_finish_compress, and the buffer is ours to free.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    switch (kind) {
    case JpegKind::Grey:
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegKind::Cmyk:
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        break;
    default:
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        break;
    }
    // Chooses its settings from the input colour space, so that must be set before, and the
    // quality, sampling and progression after, or they would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The first component is sampled 2 x 2 by default in colour files, which halves the chroma
    // both ways; 1 x 1 keeps it at full size.
    if (kind == JpegKind::Baseline444 || kind == JpegKind::Progressive) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Four bytes a pixel is the widest layout, CMYK; the others use only the front of the row.
    std::vector<unsigned char> row(std::size_t(image.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto *px = reinterpret_cast<const QRgb *>(image.constScanLine(int(cinfo.next_scanline)));
        unsigned char *p = row.data();
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = px[x];
            switch (kind) {
            case JpegKind::Grey:
                *p++ = static_cast<unsigned char>(qGray(c));
                break;
            // No colour conversion: the pixel's blue, green, red and alpha bytes become the four
            // channels as they are, so an opaque picture has 255 in the last.
            case JpegKind::Cmyk:
                *p++ = static_cast<unsigned char>(qBlue(c));
                *p++ = static_cast<unsigned char>(qGreen(c));
                *p++ = static_cast<unsigned char>(qRed(c));
                *p++ = static_cast<unsigned char>(qAlpha(c));
                break;
            default:
                *p++ = static_cast<unsigned char>(qRed(c));
                *p++ = static_cast<unsigned char>(qGreen(c));
                *p++ = static_cast<unsigned char>(qBlue(c));
                break;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        // Also advances next_scanline, which is what moves the loop on.
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes result(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}

// Red rises from left to right and green from top to bottom, so a flipped or mirrored picture
// shows. Blue switches between 20 and 230 in blocks of 4 x 4: pixel 3, 0 has 20 and pixel 4, 0 has
// 230. A side of one pixel divides by 1, not 0.
QImage testPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255) / std::max(1, width - 1);
            const int g = (y * 255) / std::max(1, height - 1);
            const int b = ((x / 4 + y / 4) % 2) ? 230 : 20;
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

namespace {

// Low byte first, and anything above 16 bits is dropped: 0x1234 becomes 34 12.
void put16(Bytes &b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes &b, std::uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

} // namespace

Bytes makeBmp(const BmpLayout &layout)
{
    Bytes header;
    put32(header, layout.headerSize);
    // The 12-byte header has 16-bit sizes and ends after the bit count, with no compression or
    // colour count.
    if (layout.headerSize == 12) {
        put16(header, std::uint32_t(layout.width));
        put16(header, std::uint32_t(layout.height));
        put16(header, layout.planes);
        put16(header, layout.bitCount);
    } else {
        put32(header, std::uint32_t(layout.width));
        // A negative height keeps its bits: -3 is written as 0xFFFFFFFD.
        put32(header, std::uint32_t(layout.height));
        put16(header, layout.planes);
        put16(header, layout.bitCount);
        put32(header, layout.compression);
        put32(header, std::uint32_t(layout.pixels.size()));
        put32(header, 2835);
        put32(header, 2835);
        put32(header, layout.colorsUsed);
        put32(header, 0);
        std::size_t m = 0;
        // Headers longer than 40 bytes hold up to four masks in bytes 40 to 55, and zeros fill the
        // rest.
        while (header.size() < layout.headerSize) {
            if (header.size() >= 40 && header.size() < 56 && m < layout.masks.size())
                put32(header, layout.masks[m++]);
            else
                put32(header, 0);
        }
        // Brings the header to the exact size: 16 cuts the fields short, and 50, which the loop
        // overshoots to 52, loses two bytes.
        header.resize(layout.headerSize);
        // A 40-byte header has no room for masks, so they follow it, ahead of the palette.
        if (layout.headerSize == 40)
            for (std::uint32_t mask : layout.masks)
                put32(header, mask);
    }
    // Entries are 0xRRGGBB but stored blue first: 0x102030 becomes 30 20 10, plus a zero byte
    // except after the 12-byte header.
    for (std::uint32_t entry : layout.palette) {
        header.push_back(static_cast<unsigned char>(entry));
        header.push_back(static_cast<unsigned char>(entry >> 8));
        header.push_back(static_cast<unsigned char>(entry >> 16));
        if (layout.headerSize != 12)
            header.push_back(0);
    }
    // A negative pixelOffset asks for the true position: 54 for a 40-byte header without masks or
    // palette, 1078 with 256 palette entries. Any other value is written as given, even if it
    // points elsewhere.
    const std::uint32_t offset
        = layout.pixelOffset >= 0 ? std::uint32_t(layout.pixelOffset) : std::uint32_t(14 + header.size());
    Bytes file;
    file.push_back(static_cast<unsigned char>(layout.signature[0]));
    file.push_back(static_cast<unsigned char>(layout.signature[1]));
    put32(file, std::uint32_t(14 + header.size() + layout.pixels.size()));
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), layout.pixels.begin(), layout.pixels.end());
    return file;
}

// Bitmap rows fill whole groups of four bytes: 15 bytes become 16, while 16 bytes or none stay as
// they are.
Bytes padRow(Bytes row)
{
    while (row.size() % 4)
        row.push_back(0);
    return row;
}

bool writeFile(const QString &path, const Bytes &bytes)
{
    QFile file(path);
    // Creates or empties the file, but fails if its folder does not exist.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()))
        == qint64(bytes.size());
}
