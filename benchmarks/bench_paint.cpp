// Repainting the picture view: a 593 x 417 viewport on a screen scaled by 2
// (1186 x 834 device pixels) over a 96-megapixel picture (12000 x 8000).
//
// Each zoom's repaint is timed against the 1:1 repaint in pairs, the two
// alternating which goes first, and the table gives the median of the
// per-pair ratios (goal: at most 3). A zoom step (zoomIn or zoomOut and
// the repaint after it) and a scroll step (three wheel lines and the
// repaint) are given in milliseconds (goal: at most 30), and the memory of
// the reduced copies against the picture's. The reduced copies are built by
// the first paint below 1:1: that first zoom-out (to 1/4, which needs the
// first reduction, and to 1/16, which needs three) is timed on its own, from a
// freshly set picture each time (goal: no visible lag, about 100 ms at
// most). Times are CPU times of this
// process (getrusage). Run by hand: bench_paint [pairs [shot.png]]; the
// second argument keeps the last repaint, to see what was timed.
#include "widgets/pictureview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <sys/resource.h>

namespace {

// 96 megapixels; BENCH_PAINT_24MP=1 takes a 6000 x 4000 picture instead.
const bool kSmall = qEnvironmentVariableIntValue("BENCH_PAINT_24MP") == 1;
const int kPictureWidth = kSmall ? 6000 : 12000;
const int kPictureHeight = kSmall ? 4000 : 8000;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A dark, noisy sky with a star every 2000 pixels or so.
QImage skyPicture()
{
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    std::minstd_rand random(42);
    for (int y = 0; y < kPictureHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < kPictureWidth; ++x) {
            const int noise = int(random() % 24);
            line[x] = qRgb(8 + noise, 8 + noise, 14 + noise);
        }
    }
    for (int i = 0; i < kPictureWidth * kPictureHeight / 2000; ++i) {
        const int x = int(random() % kPictureWidth);
        const int y = int(random() % kPictureHeight);
        const int level = 120 + int(random() % 136);
        picture.setPixel(x, y, qRgb(level, level, level));
    }
    return picture;
}

class Bench
{
public:
    Bench()
        : m_target(1186, 834, QImage::Format_ARGB32_Premultiplied)
    {
        m_target.setDevicePixelRatio(2);
        m_view.setFrameShape(QFrame::NoFrame);
        m_view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.resize(593, 417);
        m_view.show();
        QApplication::processEvents();
    }

    PictureView &view() { return m_view; }
    const QImage &target() const { return m_target; }

    void repaint() { m_view.viewport()->render(&m_target); }

    // The middle of the picture in the middle of the view, at `zoom`.
    void showMiddleAt(double zoom)
    {
        m_view.setZoom(zoom);
        m_view.horizontalScrollBar()->setValue(m_view.horizontalScrollBar()->maximum() / 2);
        m_view.verticalScrollBar()->setValue(m_view.verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
    }

    // CPU seconds of `repeats` runs of `work`.
    static double timed(int repeats, const std::function<void()> &work)
    {
        const double start = cpuSeconds();
        for (int i = 0; i < repeats; ++i)
            work();
        return cpuSeconds() - start;
    }

private:
    PictureView m_view;
    QImage m_target;
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    constexpr int kRepeats = 5;

    Bench bench;
    QImage picture = skyPicture();
    const qint64 pictureBytes = picture.sizeInBytes();
    QElapsedTimer clock;
    clock.start();
    bench.view().setPicture(std::move(picture));
    const double setMs = double(clock.nsecsElapsed()) / 1e6;
    const qint64 bytesAfterOpen = bench.view().reducedCopiesBytes();

    std::printf("picture %d x %d (%.0f MB), viewport 593 x 417 at ratio %.2g (%d x %d device pixels)\n",
                kPictureWidth, kPictureHeight, double(pictureBytes) / 1e6,
                bench.view().viewport()->devicePixelRatioF(), 1186, 834);
    std::printf("setPicture: %.0f ms (wall), reduced copies after it: %.1f MB\n", setMs,
                double(bytesAfterOpen) / 1e6);

    // The first paints below 1:1 of a freshly set picture, which build the
    // reductions they need.
    const QImage shown = bench.view().picture();
    std::vector<double> firstStepCpu, firstStepWall, firstSixteenthCpu, firstSixteenthWall;
    for (int i = 0; i < 5; ++i) {
        for (int jump = 0; jump < 2; ++jump) {
            bench.view().setPicture(shown);
            bench.showMiddleAt(1);
            bench.repaint();
            clock.restart();
            const double cpu = Bench::timed(1, [&] {
                bench.view().setZoom(jump == 0 ? 0.25 : 1.0 / 16);
                bench.repaint();
            });
            (jump == 0 ? firstStepCpu : firstSixteenthCpu).push_back(cpu);
            (jump == 0 ? firstStepWall : firstSixteenthWall).push_back(double(clock.nsecsElapsed()) / 1e9);
        }
    }
    std::printf("first zoom to 1/4 + repaint:   %.0f ms CPU, %.0f ms wall (median of 5)\n",
                median(firstStepCpu) * 1e3, median(firstStepWall) * 1e3);
    std::printf("first zoom to 1/16 + repaint:  %.0f ms CPU, %.0f ms wall (median of 5)\n",
                median(firstSixteenthCpu) * 1e3, median(firstSixteenthWall) * 1e3);
    const qint64 reducedBytes = bench.view().reducedCopiesBytes();
    std::printf("reduced copies once built: %.1f MB = %.4f of the picture\n\n", double(reducedBytes) / 1e6,
                double(reducedBytes) / double(pictureBytes));

    // Warm up the caches and the 1:1 reference.
    bench.showMiddleAt(1);
    for (int i = 0; i < 3; ++i)
        bench.repaint();
    std::vector<double> oneToOne;

    std::printf("%-28s %12s %12s\n", "repaint", "ms (median)", "x 1:1 repaint");
    struct Case
    {
        const char *label;
        double zoom;
        bool marks;
    };
    const Case cases[] = {{"zoom 1/16", 1.0 / 16, false},
                          {"zoom 1/4", 0.25, false},
                          {"zoom 4", 4, false},
                          {"zoom 32", 32, false},
                          {"zoom 1, 1000 marks", 1, true}};
    for (const Case &c : cases) {
        QList<PictureMark> marks;
        if (c.marks) {
            // All of them in view, spread over the middle of the picture.
            for (int i = 0; i < 1000; ++i) {
                marks.append(PictureMark{
                    kPictureWidth / 2 - 280 + (i % 40) * 14, kPictureHeight / 2 - 190 + (i / 40) * 15, i + 1,
                    i < 3 ? PictureMark::Kind::Reference : PictureMark::Kind::Measurement});
            }
        }
        std::vector<double> ratios;
        std::vector<double> times;
        for (int pair = 0; pair < pairs; ++pair) {
            double reference = 0;
            double measured = 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool referenceTurn = (turn == 0) == (pair % 2 == 0);
                bench.view().setMarks(referenceTurn ? QList<PictureMark>() : marks);
                bench.showMiddleAt(referenceTurn ? 1 : c.zoom);
                const double seconds = Bench::timed(kRepeats, [&] { bench.repaint(); }) / kRepeats;
                (referenceTurn ? reference : measured) = seconds;
            }
            ratios.push_back(measured / reference);
            times.push_back(measured);
            oneToOne.push_back(reference);
        }
        std::printf("%-28s %12.2f %12.2f\n", c.label, median(times) * 1e3, median(ratios));
    }
    bench.view().setMarks({});
    std::printf("%-28s %12.2f %12s\n\n", "zoom 1 (the reference)", median(oneToOne) * 1e3, "1");

    // A zoom step: the step and the repaint it brings, in and out in turn.
    bench.showMiddleAt(1);
    std::vector<double> zoomSteps;
    for (int i = 0; i < 4 * pairs; ++i) {
        zoomSteps.push_back(Bench::timed(1, [&] {
            if (i % 2 == 0)
                bench.view().zoomIn();
            else
                bench.view().zoomOut();
            bench.repaint();
        }));
        QApplication::processEvents();
    }
    // A scroll step: three wheel lines down and up in turn, and the repaint.
    std::vector<double> scrollSteps;
    QScrollBar *bar = bench.view().verticalScrollBar();
    for (int i = 0; i < 4 * pairs; ++i) {
        scrollSteps.push_back(Bench::timed(1, [&] {
            bar->setValue(bar->value() + (i % 2 == 0 ? 3 : -3) * bar->singleStep());
            bench.repaint();
        }));
        QApplication::processEvents();
    }
    std::printf("%-28s %12.2f\n", "zoom step + repaint", median(zoomSteps) * 1e3);
    std::printf("%-28s %12.2f\n", "scroll step + repaint", median(scrollSteps) * 1e3);
    if (argc > 2)
        bench.target().save(QString::fromLocal8Bit(argv[2]));
    return 0;
}
