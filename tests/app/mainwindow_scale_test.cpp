// Run once per QT_SCALE_FACTOR (1, 1.5, 2): the mouse positions arrive as
// the platform delivers them, in device pixels, and must come out as
// picture pixels.
#include "windowrig.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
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
        const QString path = writePicture(rig.dir.filePath(QStringLiteral("sky.bmp")),
                                          testPicture(kWidth, kHeight), "BMP");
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

    // The first device pixel of the picture, or the last one that Qt 6.4
    // hands to the picture: its widget hit test rounds the logical position
    // (QWidgetWindow uses childAt(position().toPoint())), so at a scale of 2
    // the right and bottom halves of the last logical pixel go to the
    // neighbouring widget. Either way the point lies in the picture's last
    // pixel, which is what the readout must show.
    QPointF devicePixel(bool lastCorner) const
    {
        const QPointF origin = rig.window.pictureView()->mapTo(&rig.window, QPointF(0, 0));
        if (!lastCorner)
            return {std::ceil(origin.x() * scale), std::ceil(origin.y() * scale)};
        const auto last = [this](double start, int length) {
            double device = std::ceil((start + length) * scale) - 1;
            while (qRound(device / scale) > start + length - 1)
                device -= 1;
            EXPECT_GE(device / scale, start + length - 1) << "still inside the last picture pixel";
            return device;
        };
        return {last(origin.x(), kWidth), last(origin.y(), kHeight)};
    }

    void send(QPointF native, QEvent::Type type, Qt::MouseButtons state, Qt::MouseButton button)
    {
        // Qt Test's entry into the window system takes logical positions and
        // hands the platform layer their device-pixel equivalent, here the
        // exact device pixel.
        const QPointF local = native / scale;
        qt_handleMouseEvent(window, local, window->mapToGlobal(local), state, button, type,
                            Qt::NoModifier, ++timestamp);
        QCoreApplication::processEvents();
    }

    void scrollTo(bool end)
    {
        // Let the frame lay out its scroll bars first.
        QApplication::processEvents();
        QScrollBar *h = rig.window.pictureScroll()->horizontalScrollBar();
        QScrollBar *v = rig.window.pictureScroll()->verticalScrollBar();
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
    EXPECT_EQ(rig.window.pictureView()->size(), QSize(kWidth, kHeight));
}

TEST_F(ScaledScreen, BottomRightDevicePixelIsTheLastPicturePixel)
{
    scrollTo(true);
    send(devicePixel(true), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(rig.window.pixelLabel()->text(), QStringLiteral("X: 699  Y: 499"));
}

TEST_F(ScaledScreen, TopLeftDevicePixelIsTheFirstPicturePixel)
{
    scrollTo(false);
    send(devicePixel(false), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(rig.window.pixelLabel()->text(), QStringLiteral("X:   0  Y:   0"));
}

TEST_F(ScaledScreen, AClickOnTheLastPixelStoresItsPosition)
{
    scrollTo(true);
    rig.script.entries.push_back({QStringLiteral("06h00m57s"), QStringLiteral("+20d09m19s"), true});
    const QPointF at = devicePixel(true);
    send(at, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    send(at, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(at, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(stage(rig.window.plate()), 1);
    EXPECT_EQ(rig.window.plate().reference(0).x, kWidth - 1);
    EXPECT_EQ(rig.window.plate().reference(0).y, kHeight - 1);
}

} // namespace
