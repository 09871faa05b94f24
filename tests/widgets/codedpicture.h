#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <optional>

// A picture whose every pixel tells its own position by its colour (red: X
// low byte, green: Y low byte, blue: 0x80 + the high bits, X and Y below
// 1024), so that a grab of the view says which picture pixel each device
// pixel shows. A reduction's brightest-of-block colour names the block's
// last pixel: blocks are aligned, so the high bits agree within one.
inline QRgb codedColour(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, 0x80 | ((x >> 8) << 2) | (y >> 8));
}

inline QImage codedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = codedColour(x, y);
    }
    return picture;
}

inline std::optional<QPoint> decodedPixel(QRgb colour)
{
    const int blue = qBlue(colour);
    if ((blue & 0xF0) != 0x80)
        return std::nullopt;
    return QPoint(qRed(colour) | (((blue >> 2) & 3) << 8), qGreen(colour) | ((blue & 3) << 8));
}

// The reduction the view draws from at `scale` device pixels per picture
// pixel: the smallest whose pixels are a device pixel wide at least.
inline int reductionLevel(double scale)
{
    int level = 0;
    while (scale * double(int64_t(1) << level) < 1 - 1e-6)
        ++level;
    return level;
}
