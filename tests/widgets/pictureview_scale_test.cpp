// Run once per QT_SCALE_FACTOR (1, 1.25, 1.5, 1.75, 2, 3): presses and
// movements at every device pixel along lines through the view, delivered
// the way the window system delivers them (the native device position
// divided by the ratio, unrounded), must report the picture pixel the view
// draws on that device pixel, and nothing where it draws none.
#include "widgets/pictureview.h"

#include "codedpicture.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

struct ZoomCase
{
    const char *name;
    double zoom;
};

void PrintTo(const ZoomCase &c, std::ostream *os)
{
    *os << c.name;
}

QPoint blockOf(QPoint pixel, int level)
{
    const auto block
        = [level](int p, int size) { return std::min(p >> level, std::max(1, size >> level) - 1); };
    return {block(pixel.x(), kWidth), block(pixel.y(), kHeight)};
}

class ScaledView : public ::testing::TestWithParam<ZoomCase>
{
protected:
    void SetUp() override
    {
        // Odd offsets and sizes, so that the view's edges fall between
        // device pixels on most scales.
        host.resize(431, 337);
        view = new PictureView(&host);
        view->setGeometry(7, 9, 401, 303);
        // A press on a scroll bar would scroll; beyond the viewport there is
        // only the frame here.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QObject::connect(view, &PictureView::pressed,
                         [this](int32_t x, int32_t y) { presses.emplace_back(x, y); });
        QObject::connect(view, &PictureView::hovered,
                         [this](int32_t x, int32_t y) { hovers.emplace_back(x, y); });
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        window = host.windowHandle();
        ASSERT_NE(window, nullptr);
        ratio = window->devicePixelRatio();
        const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
        if (!factor.isEmpty()) {
            EXPECT_DOUBLE_EQ(ratio, factor.toDouble());
        }
        view->setPicture(codedPicture(kWidth, kHeight));
        view->setZoom(GetParam().zoom);
        QApplication::processEvents();
        level = reductionLevel(view->zoom() * ratio);
    }

    // What the window shows, one image pixel per device pixel.
    QImage drawn() { return host.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The viewport's device pixels, with a few of the frame around them.
    QRect aroundViewport() const
    {
        const QPoint offset = view->viewport()->mapTo(&host, QPoint(0, 0));
        const QSize size = view->viewport()->size();
        return QRect(QPoint(qRound(offset.x() * ratio) - 3, qRound(offset.y() * ratio) - 3),
                     QPoint(qRound((offset.x() + size.width()) * ratio) + 2,
                            qRound((offset.y() + size.height()) * ratio) + 2));
    }

    void send(QPoint device, QEvent::Type type, Qt::MouseButtons buttons, Qt::MouseButton button)
    {
        // The platform plugin hands Qt native device positions, which Qt
        // divides by the ratio: a device pixel's top-left corner.
        const QPointF local = QPointF(device) / ratio;
        // A second apart: no double clicks.
        timestamp += 1000;
        qt_handleMouseEvent(window, local, window->mapToGlobal(local), buttons, button, type, Qt::NoModifier,
                            timestamp);
        QCoreApplication::processEvents();
    }

    std::optional<QPoint> pressAt(QPoint device)
    {
        presses.clear();
        send(device, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        send(device, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        send(device, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton);
        EXPECT_LE(presses.size(), 1u);
        return presses.empty() ? std::nullopt : std::optional<QPoint>(presses.back());
    }

    std::optional<QPoint> moveTo(QPoint device)
    {
        hovers.clear();
        send(device, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        return hovers.empty() ? std::nullopt : std::optional<QPoint>(hovers.back());
    }

    // Every device pixel from `from` to `to` (a row or a column).
    void checkLine(const QImage &shown, QPoint from, QPoint to, bool presses)
    {
        const QPoint step(from.x() == to.x() ? 0 : 1, from.y() == to.y() ? 0 : 1);
        for (QPoint device = from;; device += step) {
            const std::optional<QPoint> shownPixel = decodedPixel(shown.pixel(device));
            const std::optional<QPoint> reported = presses ? pressAt(device) : moveTo(device);
            ASSERT_EQ(reported.has_value(), shownPixel.has_value())
                << "device pixel " << device.x() << ", " << device.y();
            if (reported) {
                ASSERT_EQ(blockOf(*reported, level), blockOf(*shownPixel, level))
                    << "device pixel " << device.x() << ", " << device.y() << " reports " << reported->x()
                    << ", " << reported->y() << ", shows " << shownPixel->x() << ", " << shownPixel->y();
            }
            if (device == to)
                break;
        }
    }

    // Lines through the device pixel `through`, across the whole viewport
    // and a little beyond.
    void checkLinesThrough(QPoint through, bool presses)
    {
        const QImage shown = drawn();
        const QRect around = aroundViewport();
        checkLine(shown, QPoint(around.left(), through.y()), QPoint(around.right(), through.y()), presses);
        checkLine(shown, QPoint(through.x(), around.top()), QPoint(through.x(), around.bottom()), presses);
    }

    QWidget host;
    PictureView *view = nullptr;
    QWindow *window = nullptr;
    double ratio = 1;
    int level = 0;
    ulong timestamp = 1000;
    std::vector<QPoint> presses;
    std::vector<QPoint> hovers;
};

TEST_P(ScaledView, EveryDevicePixelReportsWhatItShows)
{
    view->ensurePixelVisible(QPoint(500, 400));
    QApplication::processEvents();
    const QRect around = aroundViewport();
    checkLinesThrough(around.center(), true);
}

TEST_P(ScaledView, MovementsReportWhatTheyShowToo)
{
    view->ensurePixelVisible(QPoint(500, 400));
    QApplication::processEvents();
    checkLinesThrough(aroundViewport().center() + QPoint(1, 1), false);
}

TEST_P(ScaledView, TheLastColumnAndRowReportThemselves)
{
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QImage shown = drawn();
    const QRect around = aroundViewport();
    // The bottom-right-most device pixel that shows the picture.
    std::optional<QPoint> corner;
    for (int y = around.bottom(); y >= around.top() && !corner; --y) {
        for (int x = around.right(); x >= around.left(); --x) {
            if (decodedPixel(shown.pixel(x, y))) {
                corner = QPoint(x, y);
                break;
            }
        }
    }
    ASSERT_TRUE(corner.has_value());
    const QPoint last(kWidth - 1, kHeight - 1);
    EXPECT_EQ(blockOf(*decodedPixel(shown.pixel(*corner)), level), blockOf(last, level));
    const std::optional<QPoint> reported = pressAt(*corner);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(blockOf(*reported, level), blockOf(last, level));
    if (level == 0) {
        EXPECT_EQ(*reported, last);
    }
    checkLinesThrough(*corner, true);
}

INSTANTIATE_TEST_SUITE_P(Zooms, ScaledView,
                         ::testing::Values(ZoomCase{"Sixteenth", 1.0 / 16}, ZoomCase{"Third", 1.0 / 3},
                                           ZoomCase{"Half", 0.5}, ZoomCase{"TwoThirds", 2.0 / 3},
                                           ZoomCase{"One", 1}, ZoomCase{"ThreeHalves", 1.5},
                                           ZoomCase{"Two", 2}, ZoomCase{"Four", 4}, ZoomCase{"Six", 6}),
                         [](const ::testing::TestParamInfo<ZoomCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
