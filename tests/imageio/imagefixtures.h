#pragma once

// Small image files made on the spot for the loader's tests.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

using Bytes = std::vector<unsigned char>;

enum class JpegKind { Baseline444, Baseline420, Progressive, Grey, Cmyk };

// Encodes image (any format; Grey takes its grey value, Cmyk stores the
// four bytes B, G, R, A of each Format_ARGB32 pixel as C, M, Y, K).
Bytes writeJpeg(const QImage &image, JpegKind kind, int quality = 90);

// A colourful test picture with smooth and sharp parts.
QImage testPattern(int width, int height);

// A Windows bitmap assembled field by field, so that tests can break any
// part of it.
struct BmpLayout
{
    std::uint32_t headerSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks; // in the header (52+) or after it (40)
    std::vector<std::uint32_t> palette; // 0xRRGGBB entries
    Bytes pixels; // the raw pixel data
    std::int64_t pixelOffset = -1; // -1: right after the colour table
    char signature[2] = {'B', 'M'};
};
Bytes makeBmp(const BmpLayout &layout);

// Row bytes padded to four, as bitmaps store them.
Bytes padRow(Bytes row);

bool writeFile(const QString &path, const Bytes &bytes);
