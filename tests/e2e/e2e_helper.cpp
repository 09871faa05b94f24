// Helper of the end-to-end test: makes the test picture, finds picture
// pixels in screenshots of the X server, and writes the report the program
// should save.
//
//   e2e_helper picture PATH.bmp WIDTH HEIGHT
//   e2e_helper locate SHOT.png X Y   -> "visible SX SY" | "hidden DX DY CX CY" | "none"
//     (DX, DY: the way the picture must scroll, -1, 0 or 1 each; CX, CY: a
//     screen point inside the shown part of the picture)
//   e2e_helper expected IMAGE OUT    -> OUT: the report file's bytes
//   e2e_helper shot OUT.png          -> OUT: the whole screen of $DISPLAY
//
// The picture codes every pixel's own position in its colour (red: X low
// byte, green: Y low byte, blue: 0x80 + the high bits), so any screenshot
// tells which picture pixel the screen shows where, however the frame is
// scrolled and whatever the window's decoration.

#include "report/gbk.h"
#include "plate/plate.h"

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

QRgb colourOf(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, 0x80 | ((x >> 8) << 2) | (y >> 8));
}

// The picture pixel a screen colour stands for, if it is one.
std::optional<QPoint> pixelOf(QRgb c)
{
    const int b = qBlue(c);
    if ((b & 0xF0) != 0x80)
        return std::nullopt;
    return QPoint(qRed(c) | (((b >> 2) & 3) << 8), qGreen(c) | ((b & 3) << 8));
}

// True when the screen pixel (sx, sy) and its right, lower and diagonal
// neighbours show picture pixel p and its neighbours: a single colour can
// turn up in the window's decoration, a 2x2 gradient does not.
bool showsPixel(const QImage &shot, int sx, int sy, QPoint p)
{
    if (sx + 1 >= shot.width() || sy + 1 >= shot.height())
        return false;
    return pixelOf(shot.pixel(sx, sy)) == p && pixelOf(shot.pixel(sx + 1, sy)) == p + QPoint(1, 0)
        && pixelOf(shot.pixel(sx, sy + 1)) == p + QPoint(0, 1)
        && pixelOf(shot.pixel(sx + 1, sy + 1)) == p + QPoint(1, 1);
}

int picture(const char *path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colourOf(x, y));
    }
    if (!image.save(QString::fromLocal8Bit(path), "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

int locate(const char *shotPath, int x, int y)
{
    QImage shot(QString::fromLocal8Bit(shotPath));
    if (shot.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", shotPath);
        return 1;
    }
    shot = shot.convertToFormat(QImage::Format_RGB32);
    const QPoint target(x, y);
    // The shown part of the picture, from every consistent screen pixel.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int minSX = 1 << 30, minSY = 1 << 30, maxSX = -1, maxSY = -1;
    for (int sy = 0; sy + 1 < shot.height(); ++sy) {
        for (int sx = 0; sx + 1 < shot.width(); ++sx) {
            const std::optional<QPoint> p = pixelOf(shot.pixel(sx, sy));
            if (!p || !showsPixel(shot, sx, sy, *p))
                continue;
            if (*p == target) {
                std::printf("visible %d %d\n", sx, sy);
                return 0;
            }
            minX = std::min(minX, p->x());
            minY = std::min(minY, p->y());
            maxX = std::max(maxX, p->x());
            maxY = std::max(maxY, p->y());
            minSX = std::min(minSX, sx);
            minSY = std::min(minSY, sy);
            maxSX = std::max(maxSX, sx);
            maxSY = std::max(maxSY, sy);
        }
    }
    if (maxX < 0) {
        std::printf("none\n");
        return 0;
    }
    // Keep a margin so that the pixel ends up well inside the frame.
    const int margin = 8;
    const int dx = x < minX + margin ? -1 : x > maxX - margin ? 1 : 0;
    const int dy = y < minY + margin ? -1 : y > maxY - margin ? 1 : 0;
    std::printf("hidden %d %d %d %d\n", dx, dy, (minSX + maxSX) / 2, (minSY + maxSY) / 2);
    return 0;
}

// The report the program writes for the worked example: the header, three
// reference stars, the calibration, two measurements.
int expected(const char *imagePath, const char *outPath)
{
    Plate plate;
    std::string report = std::string("源图文件：\n") + imagePath + "\n";
    report += plate.addReference(100, 120, (6 * 3600 + 0 * 60 + 57) * 10, 20 * 3600 + 9 * 60 + 19) + "\n";
    report += plate.addReference(880, 200, (5 * 3600 + 59 * 60 + 6) * 10, 20 * 3600 + 6 * 60 + 39) + "\n";
    report += plate.addReference(450, 720, (6 * 3600 + 0 * 60 + 7) * 10, 19 * 3600 + 49 * 60 + 20) + "\n";
    const std::optional<std::string> det = plate.solvePlate();
    if (!det) {
        std::fprintf(stderr, "the worked example does not calibrate\n");
        return 1;
    }
    report += *det + "\n";
    report += plate.measureAt(500, 400).line + "\n";
    report += plate.measureAt(880, 200).line + "\n";
    const std::string bytes = toGbk(report);
    QFile out(QString::fromLocal8Bit(outPath));
    if (!out.open(QIODevice::WriteOnly)
        || out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

int shot(int argc, char **argv)
{
    // The X server's own screen, whatever QT_QPA_PLATFORM the caller has.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap pixels = screen ? screen->grabWindow(0) : QPixmap();
    if (pixels.isNull() || !pixels.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot take a screenshot into %s\n", argv[2]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "picture" && argc == 5)
        return picture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "locate" && argc == 5)
        return locate(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "expected" && argc == 4)
        return expected(argv[2], argv[3]);
    if (command == "shot" && argc == 3)
        return shot(argc, argv);
    std::fprintf(stderr, "usage: e2e_helper picture PATH W H | locate SHOT X Y | expected IMAGE OUT"
                         " | shot OUT\n");
    return 2;
}
