// Run once per QT_SCALE_FACTOR (1, 1.5, 2): the mouse positions arrive as
// the platform delivers them, in device pixels, and must come out as
// picture pixels.
#include "windowrig.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QScreen>
#include <QWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 700; // larger than the frame: scroll bars appear
constexpr int kHeight = 500;

class ScaledScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString path
            = writePicture(rig.dir.filePath(QStringLiteral("sky.bmp")), testPicture(kWidth, kHeight), "BMP");
        rig.open(path);
        ASSERT_TRUE(rig.script.errors.empty());
        window = rig.window.windowHandle();
        ASSERT_NE(window, nullptr);
        scale = window->devicePixelRatio();
        const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
        if (!factor.isEmpty()) {
            EXPECT_DOUBLE_EQ(scale, factor.toDouble());
        }
    }

    // The first device pixel of the picture or the last one, as the window
    // draws them: the top-left-most or bottom-right-most device pixel of
    // the viewport that is not its grey margin. It must show the picture's
    // first or last pixel.
    QPointF devicePixel(bool lastCorner)
    {
        const PictureView *view = pictureView(rig.window);
        const QImage drawn = rig.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint offset = view->viewport()->mapTo(&rig.window, QPoint(0, 0));
        const QRect area(QPoint(qRound(offset.x() * scale), qRound(offset.y() * scale)),
                         QPoint(qRound((offset.x() + view->viewport()->width()) * scale) - 1,
                                qRound((offset.y() + view->viewport()->height()) * scale) - 1));
        const QRgb margin = view->viewport()->palette().color(QPalette::Window).rgb();
        const int step = lastCorner ? -1 : 1;
        const QPoint start = lastCorner ? area.bottomRight() : area.topLeft();
        for (int y = start.y(); area.contains(area.left(), y); y += step) {
            for (int x = start.x(); area.contains(x, y); x += step) {
                if (drawn.pixel(x, y) == margin)
                    continue;
                const QPoint pixel = lastCorner ? QPoint(kWidth - 1, kHeight - 1) : QPoint(0, 0);
                EXPECT_EQ(drawn.pixel(x, y), view->picture().pixel(pixel)) << "drawn at " << x << ", " << y;
                return QPointF(x, y);
            }
        }
        ADD_FAILURE() << "no picture in the viewport";
        return {};
    }

    void send(QPointF native, QEvent::Type type, Qt::MouseButtons state, Qt::MouseButton button)
    {
        // Qt Test's entry into the window system takes logical positions and
        // hands the platform layer their device-pixel equivalent, here the
        // exact device pixel.
        const QPointF local = native / scale;
        qt_handleMouseEvent(window, local, window->mapToGlobal(local), state, button, type, Qt::NoModifier,
                            ++timestamp);
        QCoreApplication::processEvents();
    }

    void scrollTo(bool end)
    {
        // Let the frame lay out its scroll bars first.
        QApplication::processEvents();
        QScrollBar *h = pictureView(rig.window)->horizontalScrollBar();
        QScrollBar *v = pictureView(rig.window)->verticalScrollBar();
        ASSERT_GT(h->maximum(), 0);
        ASSERT_GT(v->maximum(), 0);
        h->setValue(end ? h->maximum() : 0);
        v->setValue(end ? v->maximum() : 0);
        QApplication::processEvents();
    }

    WindowRig rig;
    QWindow *window = nullptr;
    qreal scale = 1;
    int timestamp = 1000;
};

TEST_F(ScaledScreen, ThePictureIsItsSizeInLogicalPixels)
{
    // Opened at 1:1: the picture spans its width in logical pixels, give
    // or take the device pixel the rounding moves a pixel's middle.
    const PictureView *view = pictureView(rig.window);
    EXPECT_EQ(view->zoom(), 1.0);
    const QPointF first = view->viewportPositionOf(QPoint(0, 0));
    const QPointF last = view->viewportPositionOf(QPoint(kWidth - 1, kHeight - 1));
    EXPECT_NEAR(last.x() - first.x(), kWidth - 1, 1 / scale);
    EXPECT_NEAR(last.y() - first.y(), kHeight - 1, 1 / scale);
}

TEST_F(ScaledScreen, BottomRightDevicePixelIsTheLastPicturePixel)
{
    scrollTo(true);
    send(devicePixel(true), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pixelLabel(rig.window)->text(), QStringLiteral("X: 699  Y: 499"));
}

TEST_F(ScaledScreen, TopLeftDevicePixelIsTheFirstPicturePixel)
{
    scrollTo(false);
    send(devicePixel(false), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pixelLabel(rig.window)->text(), QStringLiteral("X:   0  Y:   0"));
}

TEST_F(ScaledScreen, AClickOnTheLastPixelStoresItsPosition)
{
    scrollTo(true);
    rig.script.entries.push_back({QStringLiteral("06h00m57s"), QStringLiteral("+20d09m19s"), true});
    const QPointF at = devicePixel(true);
    send(at, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    send(at, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(at, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(stage(rig.window.session()), 1);
    EXPECT_EQ(rig.window.session().referenceStars().at(0).x, kWidth - 1);
    EXPECT_EQ(rig.window.session().referenceStars().at(0).y, kHeight - 1);
}

} // namespace
