// Checks the picture view as a viewer: the zoom's fixed point at every zoom and size, centring, Space-drag panning, Shift+wheel, mark labels and marks at the edge, and the histogram's points.
#include "widgets/histogramview.h"
#include "widgets/pictureview.h"

#include "codedpicture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

class Viewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        QObject::connect(&view, &PictureView::pressed,
                         [this](int32_t x, int32_t y) { presses.emplace_back(x, y); });
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void show(const QImage &picture)
    {
        view.setPicture(picture);
        QApplication::processEvents();
        presses.clear();
    }

    void resizeTo(QSize size)
    {
        view.resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }

    std::optional<QPoint> pressAt(QPoint at)
    {
        presses.clear();
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        if (presses.empty())
            return std::nullopt;
        return presses.back();
    }

    void key(QEvent::Type type, Qt::Key k)
    {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
        QApplication::processEvents();
    }

    QImage shown() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor margin() const { return view.viewport()->palette().color(QPalette::Window); }

    // Turns the wheel with Ctrl at `at` and checks that the picture point
    // under the pointer stays within one screen pixel of it.
    void wheelKeepsThePointUnder(QPoint at, int delta)
    {
        // The wheel's anchor is the middle of the device pixel pointed at.
        const QPointF anchor = QPointF(at) + QPointF(0.5, 0.5);
        const QPointF point = view.picturePointAt(anchor);
        const double before = view.zoom();
        wheel(at, delta, Qt::ControlModifier);
        ASSERT_NE(view.zoom(), before);
        const QPointF now = view.viewportPositionOfPicturePoint(point);
        EXPECT_LE(std::abs(now.x() - anchor.x()), 1.0)
            << "at zoom " << view.zoom() << ", size " << view.width() << " x " << view.height();
        EXPECT_LE(std::abs(now.y() - anchor.y()), 1.0)
            << "at zoom " << view.zoom() << ", size " << view.width() << " x " << view.height();
    }

    PictureView view;
    std::vector<QPoint> presses;
};

// ------------------------------------------------------- the fixed point

TEST_F(Viewer, CtrlWheelKeepsThePointUnderThePointerAtEveryZoomAndSize)
{
    for (const QSize size : {QSize(400, 300), QSize(1300, 950), QSize(900, 260)}) {
        for (const QSize pictureSize : {QSize(4000, 3000), QSize(1000, 800), QSize(300, 200)}) {
            resizeTo(size);
            show(codedPicture(std::min(pictureSize.width(), 1024), std::min(pictureSize.height(), 1024)));
            if (pictureSize.width() > 1024)
                show(QImage(pictureSize, QImage::Format_RGB32));
            // Fitted, as in a maximised window, then on a star off the middle.
            view.zoomToFit();
            QApplication::processEvents();
            for (const QPointF fraction : {QPointF(0.5, 0.5), QPointF(0.15, 0.8), QPointF(0.9, 0.1)}) {
                const QPoint pixel(int(fraction.x() * (view.picture().width() - 1)),
                                   int(fraction.y() * (view.picture().height() - 1)));
                const QPoint at = view.viewportPositionOf(pixel).toPoint();
                if (!view.viewport()->rect().contains(at))
                    continue;
                for (int notch = 0; notch < 5; ++notch)
                    wheelKeepsThePointUnder(at, 120);
                for (int notch = 0; notch < 8 && view.zoom() > PictureView::zoomSteps().front(); ++notch)
                    wheelKeepsThePointUnder(at, -120);
                for (int notch = 0; notch < 3; ++notch)
                    wheelKeepsThePointUnder(at, 120);
                view.zoomToFit();
                QApplication::processEvents();
            }
        }
    }
}

TEST_F(Viewer, KeyZoomFromASixteenthKeepsTheMiddle)
{
    for (const QSize size : {QSize(400, 300), QSize(1300, 950)}) {
        resizeTo(size);
        show(codedPicture(1000, 800));
        view.setZoom(1.0 / 16);
        QApplication::processEvents();
        while (view.zoom() < PictureView::kMaximumZoom) {
            // The middle of the view as it is (the scroll bars may come).
            const QSize area = view.viewport()->size();
            const QPointF middle(area.width() / 2.0, area.height() / 2.0);
            const QPointF point = view.picturePointAt(middle);
            view.zoomIn();
            QApplication::processEvents();
            const QPointF now = view.viewportPositionOfPicturePoint(point);
            EXPECT_LE(std::abs(now.x() - middle.x()), 1.0) << "at zoom " << view.zoom();
            EXPECT_LE(std::abs(now.y() - middle.y()), 1.0) << "at zoom " << view.zoom();
        }
    }
}

TEST_F(Viewer, APictureSmallerThanTheViewIsCentredWhenFittedOrResized)
{
    show(codedPicture(300, 100));
    // 1:1 keeps the designed placement: the top-left corner.
    EXPECT_EQ(pressAt(QPoint(0, 0)), QPoint(0, 0));
    resizeTo(QSize(600, 400));
    EXPECT_EQ(pressAt(QPoint(0, 0)), QPoint(0, 0));

    view.zoomToFit();
    QApplication::processEvents();
    const QSize area = view.viewport()->size();
    // Fitted by width: the margins above and below are equal within a pixel.
    const QImage drawn = shown();
    int top = 0;
    while (top < drawn.height() && drawn.pixelColor(area.width() / 2, top) == margin())
        ++top;
    int bottom = 0;
    while (bottom < drawn.height()
           && drawn.pixelColor(area.width() / 2, drawn.height() - 1 - bottom) == margin())
        ++bottom;
    EXPECT_GT(top, 20);
    EXPECT_LE(std::abs(top - bottom), 1);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);

    // At another zoom a larger window centres it again.
    view.setZoom(0.5);
    resizeTo(QSize(800, 500));
    const QPointF first = view.viewportPositionOfPicturePoint(QPointF(0, 0));
    const QPointF last = view.viewportPositionOfPicturePoint(QPointF(300, 100));
    const QSize bigger = view.viewport()->size();
    EXPECT_LE(std::abs(first.x() - (bigger.width() - last.x())), 1.0);
    EXPECT_LE(std::abs(first.y() - (bigger.height() - last.y())), 1.0);
}

// ----------------------------------------------------------- panning

TEST_F(Viewer, SpaceDragPansAndNeverPresses)
{
    show(codedPicture(1000, 800));
    view.setFocus();
    key(QEvent::KeyPress, Qt::Key_Space);
    mouse(QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(150, 110), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(120, 90), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(120, 90), Qt::LeftButton, Qt::NoButton);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(presses.empty()) << "a Space-drag measures nothing";
    EXPECT_EQ(view.horizontalScrollBar()->value(), 80);
    EXPECT_EQ(view.verticalScrollBar()->value(), 60);
    // A Space-click without a drag measures nothing either.
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(pressAt(QPoint(7, 45)), std::nullopt);
    key(QEvent::KeyRelease, Qt::Key_Space);
    // Space released: a plain click measures as always.
    EXPECT_EQ(pressAt(QPoint(7, 45)), QPoint(87, 105));
    EXPECT_EQ(view.zoom(), 1.0);
}

TEST_F(Viewer, AutoRepeatedSpaceKeepsPanningAndFocusLossEndsIt)
{
    show(codedPicture(1000, 800));
    view.setFocus();
    key(QEvent::KeyPress, Qt::Key_Space);
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&view, &repeat);
    EXPECT_EQ(pressAt(QPoint(10, 10)), std::nullopt);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&view, &out);
    EXPECT_EQ(pressAt(QPoint(10, 10)), QPoint(10, 10));
}

TEST_F(Viewer, ShiftWheelScrollsSideways)
{
    show(codedPicture(1000, 800));
    wheel(QPoint(100, 100), -120, Qt::ShiftModifier);
    EXPECT_EQ(view.zoom(), 1.0);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 3 * 20);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    wheel(QPoint(100, 100), 120, Qt::ShiftModifier);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    // Half notches add up.
    wheel(QPoint(100, 100), -60, Qt::ShiftModifier);
    wheel(QPoint(100, 100), -60, Qt::ShiftModifier);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 3 * 20);
}

// --------------------------------------------------------------- marks

int colourPixelsIn(const QImage &image, const QRect &rect, bool reference)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            const bool yellow = c.red() > 200 && c.green() > 160 && c.blue() < 90;
            const bool cyan = c.red() < 90 && c.green() > 170 && c.blue() > 200;
            count += reference ? yellow : cyan;
        }
    }
    return count;
}

TEST_F(Viewer, AMeasurementOnAReferenceStarHasItsNumberBelowItsRing)
{
    QImage sky(400, 300, QImage::Format_RGB32);
    sky.fill(qRgb(5, 5, 12));
    show(sky);
    const QPoint star(120, 90);
    // Where a number beside a ring goes (above right), and below it.
    const QRect aboveRight(star + QPoint(7, -20), QSize(16, 14));
    const QRect belowRight(star + QPoint(6, 5), QSize(16, 14));

    view.setMarks({PictureMark{star.x(), star.y(), 7, PictureMark::Kind::Measurement}});
    QApplication::processEvents();
    const QImage alone = shown();
    EXPECT_GT(colourPixelsIn(alone, aboveRight, false), 5) << "on its own, the number stays where it was";
    EXPECT_EQ(colourPixelsIn(alone, belowRight, false), 0);

    view.setMarks({PictureMark{star.x(), star.y(), 2, PictureMark::Kind::Reference},
                   PictureMark{star.x() + 1, star.y(), 7, PictureMark::Kind::Measurement}});
    QApplication::processEvents();
    const QImage both = shown();
    EXPECT_GT(colourPixelsIn(both, aboveRight, true), 5) << "the reference star's number";
    EXPECT_EQ(colourPixelsIn(both, aboveRight, false), 0) << "no cyan number over it";
    EXPECT_GT(colourPixelsIn(both, belowRight, false), 5) << "the measurement's number below";
}

TEST_F(Viewer, MarksAtThePicturesEdgeDrawIntoTheMargin)
{
    QImage sky(100, 80, QImage::Format_RGB32);
    sky.fill(qRgb(5, 5, 12));
    show(sky);
    view.setMarks({PictureMark{99, 40, 3, PictureMark::Kind::Measurement},
                   PictureMark{50, 79, 1, PictureMark::Kind::Reference}});
    QApplication::processEvents();
    const QImage drawn = shown();
    // Right of the last column and under the last row: the margin.
    EXPECT_GT(colourPixelsIn(drawn, QRect(100, 25, 20, 25), false), 5);
    EXPECT_GT(colourPixelsIn(drawn, QRect(40, 80, 20, 10), true), 3);
    // The same, fitted and centred in the view.
    view.zoomToFit();
    QApplication::processEvents();
    const QImage fitted = shown();
    const QPoint edge = view.viewportPositionOfPicturePoint(QPointF(100, 40.5)).toPoint();
    EXPECT_GT(colourPixelsIn(fitted, QRect(edge.x() + 1, edge.y() - 20, 25, 30), false), 5);
}

// ----------------------------------------------------------- histogram

TEST(Histogram, DraggingMovesTheNearerPointAndTheyNeverCross)
{
    HistogramView histogram;
    histogram.resize(208, 100);
    histogram.setHistogram({1, 5, 20, 5, 1}, 0, 200);
    histogram.setPoints(20, 180);
    histogram.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&histogram));
    QSignalSpy edited(&histogram, &HistogramView::pointsEdited);
    const int black = int(std::lround(histogram.xOf(20)));
    QTest::mousePress(&histogram, Qt::LeftButton, Qt::NoModifier, QPoint(black, 50));
    QTest::mouseMove(&histogram, QPoint(int(std::lround(histogram.xOf(60))), 50));
    QTest::mouseRelease(&histogram, Qt::LeftButton, Qt::NoModifier,
                        QPoint(int(std::lround(histogram.xOf(60))), 50));
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_NEAR(histogram.blackPoint(), 60, 1.5);
    EXPECT_EQ(histogram.whitePoint(), 180);
    // The white point dragged below the black one stops at it.
    QTest::mousePress(&histogram, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(histogram.xOf(180))), 50));
    QTest::mouseMove(&histogram, QPoint(int(std::lround(histogram.xOf(10))), 50));
    QTest::mouseRelease(&histogram, Qt::LeftButton, Qt::NoModifier,
                        QPoint(int(std::lround(histogram.xOf(10))), 50));
    EXPECT_EQ(histogram.whitePoint(), histogram.blackPoint());
}

// Values piled at the low end of a wide range, as a deep picture's sky is:
// the counts of 10,000 values, 9,900 of them from 1,000 to 1,300 and 100
// spread up to 65,535.
class CountedHistogram : public ::testing::Test
{
protected:
    CountedHistogram()
    {
        for (int i = 0; i < 9900; ++i)
            values.push_back(1000 + i % 300);
        for (int i = 0; i < 100; ++i)
            values.push_back(1300 + i * 642);
        histogram.resize(208, 100);
        histogram.setHistogram(
            [this](int bins, double from, double to) {
                asked = {from, to};
                std::vector<int> counts(std::size_t(bins), 0);
                for (const double v : values)
                    if (v >= from && v <= to)
                        ++counts[std::min(std::size_t(bins - 1),
                                          std::size_t((v - from) / (to - from) * bins))];
                return counts;
            },
            0, 65535);
        histogram.show();
    }

    // Presses at the line of `value`, drags by dx pixels, releases.
    void drag(double value, int dx)
    {
        const int x = int(std::lround(histogram.xOf(value)));
        QTest::mousePress(&histogram, Qt::LeftButton, Qt::NoModifier, QPoint(x, 50));
        QTest::mouseMove(&histogram, QPoint(x + dx, 50));
        QTest::mouseRelease(&histogram, Qt::LeftButton, Qt::NoModifier, QPoint(x + dx, 50));
    }

    std::vector<double> values;
    std::pair<double, double> asked;
    HistogramView histogram;
};

TEST_F(CountedHistogram, PointsCloseInAWideRangeAreShownApartAndEachGrasped)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&histogram));
    histogram.setPoints(1000, 1300);
    // Half the distance shown beside each: the two a quarter and three quarters across.
    EXPECT_GE(histogram.xOf(1300) - histogram.xOf(1000), histogram.width() / 3);
    EXPECT_DOUBLE_EQ(histogram.viewLow(), 850);
    EXPECT_DOUBLE_EQ(histogram.viewHigh(), 1450);
    EXPECT_EQ(asked, std::make_pair(850.0, 1450.0)) << "counted anew for the range shown";

    drag(1000, -10);
    EXPECT_LT(histogram.blackPoint(), 1000);
    EXPECT_EQ(histogram.whitePoint(), 1300);
    drag(1300, 10);
    EXPECT_GT(histogram.whitePoint(), 1300);
    EXPECT_LT(histogram.blackPoint(), 1000);
}

TEST_F(CountedHistogram, ADragToAnEdgeShowsMoreAndNoPointIsEverOutOfReach)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&histogram));
    histogram.setPoints(1000, 1300);
    // Twice to the right edge: the white point goes on beyond what was shown.
    drag(1300, histogram.width());
    EXPECT_EQ(histogram.whitePoint(), 1450);
    EXPECT_GT(histogram.viewHigh(), 1450);
    drag(histogram.whitePoint(), histogram.width());
    EXPECT_GT(histogram.whitePoint(), 1450);
    for (const double point : {histogram.blackPoint(), histogram.whitePoint()}) {
        EXPECT_GE(histogram.xOf(point), 0);
        EXPECT_LE(histogram.xOf(point), histogram.width());
    }

    // Both points on one value: either side of the line takes its own.
    histogram.setPoints(1200, 1200);
    const int x = int(std::lround(histogram.xOf(1200)));
    QTest::mousePress(&histogram, Qt::LeftButton, Qt::NoModifier, QPoint(x - 2, 50));
    QTest::mouseMove(&histogram, QPoint(x - 30, 50));
    QTest::mouseRelease(&histogram, Qt::LeftButton, Qt::NoModifier, QPoint(x - 30, 50));
    EXPECT_LT(histogram.blackPoint(), 1200);
    EXPECT_EQ(histogram.whitePoint(), 1200);
}

TEST_F(CountedHistogram, ADoubleClickShowsEveryValueAndTheWheelZooms)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&histogram));
    histogram.setPoints(1000, 1300);
    QTest::mouseDClick(&histogram, Qt::LeftButton, Qt::NoModifier, QPoint(5, 50));
    EXPECT_EQ(histogram.viewLow(), 0);
    EXPECT_EQ(histogram.viewHigh(), 65535);

    const QPointF at(histogram.xOf(1000), 50);
    QWheelEvent wheel(at, histogram.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&histogram, &wheel);
    EXPECT_NEAR(histogram.viewHigh() - histogram.viewLow(), 65535 / 2.0, 1e-6);
    EXPECT_NEAR(histogram.xOf(1000), at.x(), 1e-6) << "the value under the pointer stays put";
}

} // namespace
