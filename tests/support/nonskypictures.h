#pragma once

// Pictures that are not the sky, as 8-bit grey samples (row-major, y down)
// a solver must say no to: noise whose grain is a few pixels across (as a
// phone's or a compressed picture's is), a daylight scene of sky, hills,
// houses with lit windows and a tree, and white text on black. Each holds
// spots the star search takes for stars. Drawn with QPainter: needs a
// QGuiApplication (the offscreen platform will do).

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace nonsky {

inline std::vector<uint8_t> greySamples(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<uint8_t> samples(std::size_t(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), samples.begin() + std::ptrdiff_t(y) * grey.width());
    return samples;
}

// Gaussian noise of σ 40 grey levels, blurred over about a pixel.
inline std::vector<uint8_t> noise(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(128, 40);
    std::vector<double> raw(std::size_t(width) * height);
    for (double &value : raw)
        value = gauss(random);
    std::vector<uint8_t> samples(raw.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0, weights = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int u = std::clamp(x + dx, 0, width - 1), v = std::clamp(y + dy, 0, height - 1);
                    const double weight = dx * dx + dy * dy <= 2 ? 1.0 : 0.3;
                    sum += weight * raw[std::size_t(v) * width + u];
                    weights += weight;
                }
            samples[std::size_t(y) * width + x] = uint8_t(std::clamp(sum / weights, 0.0, 255.0));
        }
    return samples;
}

inline std::vector<uint8_t> daylight(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor(90, 140, 220));
    sky.setColorAt(1, QColor(200, 220, 240));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 250, 220));
    painter.drawEllipse(QPointF(width * 0.8, height * 0.15), height * 0.05, height * 0.05);
    // Clouds.
    painter.setBrush(QColor(245, 245, 250));
    for (int cloud = 0; cloud < 6; ++cloud)
        painter.drawEllipse(QPointF(uniform(random) * width, uniform(random) * height * 0.3),
                            width * (0.03 + 0.05 * uniform(random)), height * 0.02);
    // Hills.
    QPainterPath hills;
    hills.moveTo(0, height);
    for (int x = 0; x <= width; x += 8)
        hills.lineTo(x, height * (0.55 + 0.06 * std::sin(x * 0.011) + 0.03 * std::sin(x * 0.037 + 1)));
    hills.lineTo(width, height);
    painter.setBrush(QColor(70, 110, 60));
    painter.drawPath(hills);
    // Houses with windows, some lit by the sun.
    for (int house = 0; house < 9; ++house) {
        const double x = width * (0.05 + 0.1 * house), w = width * 0.07,
                     h = height * (0.12 + 0.08 * uniform(random));
        const double top = height * 0.72 - h;
        painter.setBrush(QColor(150 + int(60 * uniform(random)), 120, 100));
        painter.drawRect(QRectF(x, top, w, h));
        painter.setBrush(QColor(90, 40, 40));
        painter.drawPolygon(
            QPolygonF({QPointF(x - 4, top), QPointF(x + w / 2, top - h * 0.4), QPointF(x + w + 4, top)}));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                painter.setBrush(uniform(random) < 0.3 ? QColor(255, 255, 230) : QColor(60, 70, 90));
                painter.drawRect(
                    QRectF(x + w * (0.12 + 0.3 * column), top + h * (0.15 + 0.28 * row), w * 0.16, h * 0.14));
            }
    }
    // A tree, its leaves lit in spots.
    painter.setBrush(QColor(80, 60, 40));
    painter.drawRect(QRectF(width * 0.92, height * 0.5, width * 0.015, height * 0.25));
    for (int leaf = 0; leaf < 300; ++leaf) {
        painter.setBrush(uniform(random) < 0.2 ? QColor(220, 240, 150)
                                               : QColor(30, 90 + int(60 * uniform(random)), 30));
        painter.drawEllipse(
            QPointF(width * (0.88 + 0.1 * uniform(random)), height * (0.35 + 0.2 * uniform(random))), 3, 3);
    }
    // A road and grass with grain.
    painter.setBrush(QColor(110, 110, 115));
    painter.drawRect(QRectF(0, height * 0.8, width, height * 0.06));
    for (int blade = 0; blade < width * 2; ++blade) {
        const int shade = 40 + int(120 * uniform(random));
        painter.setBrush(QColor(shade / 2, shade, shade / 3));
        painter.drawEllipse(QPointF(uniform(random) * width, height * (0.87 + 0.13 * uniform(random))), 1.5,
                            1.5);
    }
    painter.end();
    return greySamples(image);
}

// White words on black, lines of them over the whole picture.
inline std::vector<uint8_t> text(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(std::max(8, height / 36));
    painter.setFont(font);
    const QString words = QStringLiteral("The picture's brightest stars are handed to the solver, which "
                                         "matches them against a star catalogue. ");
    const int lineHeight = font.pixelSize() * 4 / 3;
    for (int line = 0, y = lineHeight; y < height; ++line, y += lineHeight)
        painter.drawText(QPointF(8 - (line * 37) % 200, y), words + words + words);
    painter.end();
    return greySamples(image);
}

} // namespace nonsky
