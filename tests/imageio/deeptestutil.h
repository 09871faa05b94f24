#pragma once

// What the tests of the deeper formats share: a noisy sky background and
// ways to look at a stretched picture.

#include <QImage>
#include <QPoint>

#include <algorithm>
#include <cstdint>
#include <vector>

// count values spread evenly over [level - spread, level + spread] in a
// fixed pseudo-random order.
inline std::vector<double> noisySky(std::size_t count, double level, double spread, std::uint32_t seed = 7)
{
    std::vector<double> values(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (double &v : values) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = level - spread + 2 * spread * double(state % 1001) / 1000.0;
    }
    return values;
}

inline int brightness(QRgb c)
{
    return qRed(c) + qGreen(c) + qBlue(c);
}

// The brightest pixel, the first from the top-left among equals.
inline QPoint brightestPixel(const QImage &image)
{
    QPoint best(-1, -1);
    int top = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (brightness(image.pixel(x, y)) > top) {
                top = brightness(image.pixel(x, y));
                best = QPoint(x, y);
            }
    return best;
}

// How many pixels are exactly as bright as the brightest.
inline int brightestCount(const QImage &image)
{
    const int top = brightness(image.pixel(brightestPixel(image)));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += brightness(image.pixel(x, y)) == top;
    return n;
}

// The median grey level (red channel) of the picture.
inline int medianLevel(const QImage &image)
{
    std::vector<int> levels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            levels.push_back(qRed(image.pixel(x, y)));
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

inline bool isGrey(QRgb c)
{
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}
