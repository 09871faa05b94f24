/*
 * Drives a PictureView in a real window with mouse, wheel and key events and direct calls, then
 * checks its signals and the pixels it draws. Most hit tests show a coded picture, whose colours
 * can be turned back into picture positions: a grab of the viewport tells which pixel is drawn at
 * a place, and a press there tells which one the view reports. The fixture's signal handlers
 * append to shared lists, which have to be cleared before the action under test. Changes to
 * picture, zoom or scroll are mostly followed by a run of the event loop before anything is
 * grabbed.
 */
#include "widgets/pictureview.h"

#include "codedpicture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// This stays outside the unnamed namespace: GoogleTest finds it by argument-dependent lookup,
// which for QPoint searches the global namespace.
inline void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

// blockOf relies on these two sizes, so its results hold only for pictures of exactly this size.
constexpr int kWidth = 1000;
constexpr int kHeight = 800;

// Which picture pixel block a reduction shows a pixel in: its index at the
// level, the last column and row of blocks taking in the rest.
QPoint blockOf(QPoint pixel, int level)
{
    // At level 4 a width of 1000 gives 62 blocks, so the last index is 61. Pixel 999 would be in
    // block 62 and is pulled back to 61. The inner maximum keeps the last index at 0 when a side
    // shrinks to nothing. At level 0 a pixel is its own block.
    const auto block
        = [level](int p, int size) { return std::min(p >> level, std::max(1, size >> level) - 1); };
    return {block(pixel.x(), kWidth), block(pixel.y(), kHeight)};
}

// GoogleTest makes a new fixture for each test, so every test starts with a fresh view, no picture
// and empty lists.
class View : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        QObject::connect(&view, &PictureView::pressed,
                         [this](int32_t x, int32_t y) { presses.emplace_back(x, y); });
        QObject::connect(&view, &PictureView::hovered,
                         [this](int32_t x, int32_t y) { hovers.emplace_back(x, y); });
        QObject::connect(&view, &PictureView::zoomChanged, [this](double zoom) { zooms.push_back(zoom); });
        view.show();
        // A fatal failure here keeps the test body from running, so no test works on a window that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void show(const QImage &picture)
    {
        // Setting a picture itself emits zoomChanged, so the lists are cleared only after the
        // event loop has run. What they hold later comes from the test's own actions.
        view.setPicture(picture);
        QApplication::processEvents();
        presses.clear();
        hovers.clear();
        zooms.clear();
    }

    // A press straight at the viewport position (Qt Test takes (0, 0) for
    // "the middle"); the pixel it reports, if any.
    std::optional<QPoint> pressAt(QPoint at)
    {
        // Presses collected earlier are lost here, so a test that still needs them must read them
        // first. The hover list is not cleared.
        presses.clear();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns only after the event is handled, so a reported press is already in the
        // list.
        QApplication::sendEvent(view.viewport(), &press);
        // The buttons argument is the state after the event, hence the left button for the press
        // and none for the release.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at),
                            view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &release);
        EXPECT_LE(presses.size(), 1u);
        if (presses.empty())
            return std::nullopt;
        return presses.back();
    }

    void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers)
    {
        // The delta is an angle in eighths of a degree, 120 being one notch of a common wheel. The
        // pixel delta stays null, as with a plain mouse.
        QWheelEvent event(QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
        QApplication::processEvents();
    }

    // What the viewport shows, one pixel per device pixel (here one per
    // logical pixel).
    QImage shown() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The view is expected to fill the area outside the picture with this colour, so tests use it
    // to tell margin from picture.
    QColor margin() const { return view.viewport()->palette().color(QPalette::Window); }

    void scrollToEnd()
    {
        // A picture that fits has a maximum of 0, and then this leaves it where it is.
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QApplication::processEvents();
    }

    void zoomTo(double zoom)
    {
        view.setZoom(zoom);
        QApplication::processEvents();
        // The comparison is exact: the view must keep a zoom such as 1.0 / 12 as given, without
        // rounding it to a step. A failure leaves only this helper, and the calling test goes on.
        ASSERT_EQ(view.zoom(), zoom);
    }

    PictureView view;
    std::vector<QPoint> presses;
    std::vector<QPoint> hovers;
    std::vector<double> zooms;
};

// ------------------------------------------------------------------ zoom

TEST_F(View, ZoomStepsRunFromASixteenthToThirtyTwo)
{
    const QList<double> &steps = PictureView::zoomSteps();
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_DOUBLE_EQ(steps.front(), 1.0 / 16);
    EXPECT_DOUBLE_EQ(steps.back(), 32);
    EXPECT_TRUE(steps.contains(1.0));
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    // Sorting alone would allow equal neighbours. Without any, the steps rise strictly, so every
    // step in or out is a real change.
    EXPECT_EQ(std::adjacent_find(steps.begin(), steps.end()), steps.end());
}

TEST_F(View, ZoomInAndOutGoThroughEveryStepAndStopAtTheEnds)
{
    show(codedPicture(kWidth, kHeight));
    const QList<double> &steps = PictureView::zoomSteps();
    const qsizetype one = steps.indexOf(1.0);
    // A new picture opens at zoom 1, so the climb begins at the step after it.
    for (qsizetype i = one + 1; i < steps.size(); ++i) {
        view.zoomIn();
        EXPECT_DOUBLE_EQ(view.zoom(), steps[i]);
    }
    view.zoomIn();
    EXPECT_DOUBLE_EQ(view.zoom(), 32);
    // The index is signed, so it can pass below 0 and end the loop.
    for (qsizetype i = steps.size() - 2; i >= 0; --i) {
        view.zoomOut();
        EXPECT_DOUBLE_EQ(view.zoom(), steps[i]);
    }
    view.zoomOut();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0 / 16);
    // A signal per change, none at the ends.
    EXPECT_EQ(zooms.size(), std::size_t(2 * (steps.size() - 1) - one));
    EXPECT_DOUBLE_EQ(zooms.back(), 1.0 / 16);
}

TEST_F(View, ActualSizeAndFit)
{
    show(codedPicture(kWidth, kHeight));
    view.zoomIn();
    view.zoomIn();
    view.zoomToActualSize();
    EXPECT_EQ(view.zoom(), 1.0);

    view.zoomToFit();
    QApplication::processEvents();
    EXPECT_LT(view.zoom(), 1.0);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    // All of it in view, the last pixel drawn inside the viewport.
    const QImage fitted = shown();
    // A fitted picture can be narrower than the viewport, so the last pixel is checked to be
    // neither outside the grab nor margin.
    const QPoint last = view.viewportPositionOf(QPoint(kWidth - 1, kHeight - 1)).toPoint();
    ASSERT_TRUE(fitted.rect().contains(last));
    EXPECT_NE(fitted.pixelColor(last), margin());
    // And as large as fits: a little more brings the scroll bars.
    const double fit = view.zoom();
    // One side is enough, because only the tighter one has to overflow. Before any frame is taken
    // off, the height allows 300 / 800 = 0.375 and the width 400 / 1000 = 0.4.
    view.setZoom(fit * 1.01);
    EXPECT_TRUE(view.horizontalScrollBar()->maximum() > 0 || view.verticalScrollBar()->maximum() > 0);

    // A small picture is enlarged, up to 32 at most.
    show(codedPicture(5, 4));
    // The view would have room for a zoom of about 75, so the upper limit decides.
    view.zoomToFit();
    EXPECT_DOUBLE_EQ(view.zoom(), 32);
}

TEST_F(View, CtrlWheelZoomsAboutThePixelUnderThePointer)
{
    show(codedPicture(4000, 3000));
    // The target is near the middle of the picture, where the scroll bars have room to move both
    // ways. Near an edge they would hit their ends and the pixel could not stay put.
    const QPoint target(2001, 1499);
    view.ensurePixelVisible(target);
    const QPoint at = view.viewportPositionOf(target).toPoint();
    ASSERT_EQ(pressAt(at), target);
    // In to 32: the pixel stays under the pointer at every step.
    while (view.zoom() < 32) {
        const double before = view.zoom();
        wheel(at, 120, Qt::ControlModifier);
        // Besides checking the direction, this ends the loop if the wheel has no effect.
        ASSERT_GT(view.zoom(), before);
        EXPECT_EQ(pressAt(at), target) << "at zoom " << view.zoom();
    }
    // Out while the picture is larger than the view: now a device pixel
    // spans several picture pixels; the one under the pointer stays within
    // one device pixel of the target.
    while (view.zoom() > 0.25) {
        const double before = view.zoom();
        wheel(at, -120, Qt::ControlModifier);
        ASSERT_LT(view.zoom(), before);
        const std::optional<QPoint> under = pressAt(at);
        ASSERT_TRUE(under.has_value()) << "at zoom " << view.zoom();
        // One device pixel covers 1 / zoom picture pixels, and one more allows for rounding. At
        // zoom 0.25 the reach is 5.
        const double reach = 1 / view.zoom() + 1;
        EXPECT_LE(std::abs(under->x() - target.x()), reach) << "at zoom " << view.zoom();
        EXPECT_LE(std::abs(under->y() - target.y()), reach) << "at zoom " << view.zoom();
    }
}

TEST_F(View, PlainWheelScrolls)
{
    show(codedPicture(kWidth, kHeight));
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    wheel(QPoint(100, 100), -120, Qt::NoModifier);
    EXPECT_EQ(view.zoom(), 1.0);
    // One notch scrolls three lines of 20 pixels each. The three is Qt's wheel setting, which can
    // follow the system's.
    EXPECT_EQ(view.verticalScrollBar()->value(), 3 * 20);
}

TEST_F(View, ScrollBarsOnlyForAPictureLargerThanTheViewport)
{
    show(codedPicture(kWidth, kHeight));
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    // The same view is used again, so the ranges left by the large picture have to go back to 0.
    show(codedPicture(100, 80));
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST_F(View, ANewPictureOpensAtActualSizeTopLeftWithoutMarks)
{
    show(codedPicture(kWidth, kHeight));
    // Marks, zoom and scroll are all moved away from their starting values first, so that the
    // checks below can tell a reset from a state that never changed.
    view.setMarks({PictureMark{10, 10, 1, PictureMark::Kind::Reference}});
    zoomTo(4);
    scrollToEnd();
    ASSERT_GT(view.horizontalScrollBar()->value(), 0);
    zooms.clear();

    // Called directly because show() would clear the very signal checked below. No events are
    // processed either, so the reset must be complete on return.
    view.setPicture(codedPicture(700, 600));
    EXPECT_EQ(view.zoom(), 1.0);
    EXPECT_EQ(zooms, std::vector<double>{1.0});
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view.marks().isEmpty());
}

// ------------------------------------------------------- plain 1:1 view

TEST_F(View, AtActualSizeItIsThePlainPictureFromTheTopLeft)
{
    const QImage picture = codedPicture(kWidth, kHeight);
    show(picture);
    const QImage top = shown();
    // The grab has the size of the viewport, without frame or scroll bars, so the copy is cut to
    // the same size and every pixel is compared.
    EXPECT_EQ(top, picture.copy(QRect(QPoint(0, 0), top.size())));
    EXPECT_EQ(pressAt(QPoint(7, 45)), QPoint(7, 45));
    EXPECT_EQ(pressAt(QPoint(0, 0)), QPoint(0, 0));

    view.horizontalScrollBar()->setValue(123);
    view.verticalScrollBar()->setValue(45);
    QApplication::processEvents();
    const QImage scrolled = shown();
    EXPECT_EQ(scrolled, picture.copy(QRect(QPoint(123, 45), scrolled.size())));
    // Scroll plus position gives the pixel: 123 + 7 = 130 and 45 + 45 = 90.
    EXPECT_EQ(pressAt(QPoint(7, 45)), QPoint(130, 90));
}

// ---------------------------------------------------------- hit-testing

struct ZoomCase
{
    const char *name;
    double zoom;
};

void PrintTo(const ZoomCase &c, std::ostream *os)
{
    *os << c.name;
}

// View already derives from testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class ViewAtZoom
    : public View
    , public ::testing::WithParamInterface<ZoomCase>
{
protected:
    // Presses at every device pixel of `row` from `from` to `to` and of
    // `column` likewise, each of which must report the pixel drawn there.
    void pressAlong(const QImage &drawn, QPoint from, QPoint to)
    {
        // Presses leave the zoom alone, so one level serves the whole line. The grab passed in
        // must likewise have been taken at the current zoom and scroll.
        const int level = reductionLevel(view.zoom());
        for (int y = from.y(); y <= to.y(); ++y) {
            for (int x = from.x(); x <= to.x(); ++x) {
                const std::optional<QPoint> drawnPixel = decodedPixel(drawn.pixel(x, y));
                const std::optional<QPoint> reported = pressAt(QPoint(x, y));
                // Both must be empty or both filled: a press on the margin has to stay silent, and
                // one on the picture has to report.
                ASSERT_EQ(reported.has_value(), drawnPixel.has_value()) << "at " << x << ", " << y;
                if (reported) {
                    // A reduced pixel mixes the brightest channels of its block, so its colour
                    // tells the block and not the exact pixel. At level 0 this is an exact
                    // comparison.
                    ASSERT_EQ(blockOf(*reported, level), blockOf(*drawnPixel, level))
                        << "at " << x << ", " << y;
                }
            }
        }
    }
};

TEST_P(ViewAtZoom, APressReportsThePixelDrawnUnderIt)
{
    show(codedPicture(kWidth, kHeight));
    zoomTo(GetParam().zoom);
    view.ensurePixelVisible(QPoint(500, 400));
    QApplication::processEvents();
    const QImage drawn = shown();
    const QPoint middle = view.viewportPositionOf(QPoint(500, 400)).toPoint();
    // The start is held at 0 because the pixel can be close to the edge. At a sixteenth the
    // picture is only about 62 device pixels wide, so the line runs on into the margin and checks
    // that too.
    pressAlong(drawn, QPoint(std::max(0, middle.x() - 70), middle.y()), QPoint(middle.x() + 70, middle.y()));
    pressAlong(drawn, QPoint(middle.x(), std::max(0, middle.y() - 70)), QPoint(middle.x(), middle.y() + 70));
}

TEST_P(ViewAtZoom, APressAtAPixelsPositionReportsIt)
{
    show(codedPicture(kWidth, kHeight));
    zoomTo(GetParam().zoom);
    const int level = reductionLevel(view.zoom());
    for (const QPoint pixel :
         {QPoint(0, 0), QPoint(1, 1), QPoint(333, 222), QPoint(kWidth - 1, kHeight - 1)}) {
        view.ensurePixelVisible(pixel);
        QApplication::processEvents();
        // The mouse click below bypasses pressAt, so the list has to be emptied here for the count
        // of one to hold.
        presses.clear();
        const QPoint at = view.viewportPositionOf(pixel).toPoint();
        // Qt Test clicks the middle of the widget for (0, 0).
        if (at.isNull())
            pressAt(at);
        else
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(presses.size(), 1u) << "pixel " << pixel.x() << ", " << pixel.y();
        if (level == 0) {
            EXPECT_EQ(presses[0], pixel);
        } else {
            // Several picture pixels share one device pixel here, so the report can be right only
            // to the block.
            EXPECT_EQ(blockOf(presses[0], level), blockOf(pixel, level));
        }
    }
}

TEST_P(ViewAtZoom, TheLastColumnAndRowAreReachable)
{
    show(codedPicture(kWidth, kHeight));
    zoomTo(GetParam().zoom);
    scrollToEnd();
    const QImage drawn = shown();
    // The bottom-right-most device pixel that shows the picture.
    QPoint corner(-1, -1);
    // The break leaves only the inner loop. The outer one ends because corner.x() is no longer
    // negative, which also serves as the sign that nothing was found.
    for (int y = drawn.height() - 1; y >= 0 && corner.x() < 0; --y) {
        for (int x = drawn.width() - 1; x >= 0; --x) {
            if (decodedPixel(drawn.pixel(x, y))) {
                corner = QPoint(x, y);
                break;
            }
        }
    }
    ASSERT_GE(corner.x(), 0);
    const int level = reductionLevel(view.zoom());
    EXPECT_EQ(blockOf(*decodedPixel(drawn.pixel(corner)), level),
              blockOf(QPoint(kWidth - 1, kHeight - 1), level));
    // Reduced, the last block, which takes in the last column and row.
    const std::optional<QPoint> reported = pressAt(corner);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(blockOf(*reported, level), blockOf(QPoint(kWidth - 1, kHeight - 1), level));
    // Along the last row and column, up to the edge and one beyond.
    pressAlong(drawn, QPoint(std::max(0, corner.x() - 80), corner.y()),
               QPoint(std::min(drawn.width() - 1, corner.x() + 1), corner.y()));
    // The one step beyond the corner checks that the margin begins there. Where the picture fills
    // the viewport there is no such pixel, and the limit keeps the line inside the grab.
    pressAlong(drawn, QPoint(corner.x(), std::max(0, corner.y() - 80)),
               QPoint(corner.x(), std::min(drawn.height() - 1, corner.y() + 1)));
}

// The zooms cover reductions, the uneven scales between them and enlargements. A twelfth, for
// example, lies between the halvings to 1/8 and 1/16.
INSTANTIATE_TEST_SUITE_P(
    Zooms, ViewAtZoom,
    ::testing::Values(ZoomCase{"Sixteenth", 1.0 / 16}, ZoomCase{"Twelfth", 1.0 / 12},
                      ZoomCase{"Third", 1.0 / 3}, ZoomCase{"Half", 0.5}, ZoomCase{"TwoThirds", 2.0 / 3},
                      ZoomCase{"One", 1}, ZoomCase{"ThreeHalves", 1.5}, ZoomCase{"Three", 3},
                      ZoomCase{"Four", 4}, ZoomCase{"TwentyFour", 24}, ZoomCase{"ThirtyTwo", 32}),
    [](const ::testing::TestParamInfo<ZoomCase> &info) { return std::string(info.param.name); });

TEST_F(View, PressesInTheMarginReportNothing)
{
    show(codedPicture(100, 80));
    // At zoom 1 from the top left, 99, 79 is the last pixel of a 100 x 80 picture. One step right
    // or down is already margin.
    EXPECT_EQ(pressAt(QPoint(99, 79)), QPoint(99, 79));
    EXPECT_EQ(pressAt(QPoint(100, 79)), std::nullopt);
    EXPECT_EQ(pressAt(QPoint(99, 80)), std::nullopt);
    EXPECT_EQ(pressAt(QPoint(250, 200)), std::nullopt);
    const QImage drawn = shown();
    EXPECT_EQ(drawn.pixelColor(250, 200), margin());
    EXPECT_EQ(drawn.pixelColor(100, 79), margin());
}

TEST_F(View, NoPictureReportsNothing)
{
    EXPECT_EQ(pressAt(QPoint(10, 10)), std::nullopt);
    QTest::mouseMove(view.viewport(), QPoint(20, 20));
    EXPECT_TRUE(hovers.empty());
}

TEST_F(View, EveryButtonAndDoubleClicksPress)
{
    show(codedPicture(kWidth, kHeight));
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::ShiftModifier, QPoint(5, 6));
    QTest::mouseClick(view.viewport(), Qt::MiddleButton, Qt::ControlModifier, QPoint(5, 6));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 9));
    // A double click also delivers ordinary presses, so the total is left open and only the first
    // two and the last report are pinned down.
    ASSERT_GE(presses.size(), 3u);
    EXPECT_EQ(presses[0], QPoint(5, 6));
    EXPECT_EQ(presses[1], QPoint(5, 6));
    EXPECT_EQ(presses.back(), QPoint(8, 9));
}

// --------------------------------------------------------------- readout

TEST_F(View, MovesReportThePixelUnderThePointer)
{
    show(codedPicture(kWidth, kHeight));
    QTest::mouseMove(view.viewport(), QPoint(30, 40));
    ASSERT_FALSE(hovers.empty());
    EXPECT_EQ(hovers.back(), QPoint(30, 40));
}

TEST_F(View, TheReadoutFollowsScrollAndZoomUnderAStillPointer)
{
    show(codedPicture(kWidth, kHeight));
    const QPoint at(50, 60);
    QTest::mouseMove(view.viewport(), at);
    ASSERT_FALSE(hovers.empty());
    ASSERT_EQ(hovers.back(), QPoint(50, 60));

    hovers.clear();
    // The pointer does not move, so this one report comes from the scroll alone, and it comes
    // before setValue returns: 50 + 10 = 60.
    view.horizontalScrollBar()->setValue(10);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers.back(), QPoint(60, 60));

    hovers.clear();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Down);
    ASSERT_FALSE(hovers.empty());
    // The expected row uses the scroll bar's value after the key, so the test does not depend on
    // how far one key press scrolls.
    EXPECT_EQ(hovers.back(), QPoint(60, 60 + view.verticalScrollBar()->value()));

    // In this order each call really changes the zoom, so each must bring a new report. Calling
    // zoomToActualSize right at the start would change nothing.
    for (const auto &change : {&PictureView::zoomIn, &PictureView::zoomIn, &PictureView::zoomOut,
                               &PictureView::zoomToFit, &PictureView::zoomToActualSize}) {
        hovers.clear();
        (view.*change)();
        ASSERT_FALSE(hovers.empty()) << "at zoom " << view.zoom();
        // The press goes to the same place as the still pointer, so both ways of finding the pixel
        // must agree.
        EXPECT_EQ(std::optional<QPoint>(hovers.back()), pressAt(at)) << "at zoom " << view.zoom();
    }

    hovers.clear();
    wheel(at, 120, Qt::ControlModifier);
    ASSERT_FALSE(hovers.empty());
    EXPECT_EQ(std::optional<QPoint>(hovers.back()), pressAt(at));
}

TEST_F(View, NoReadoutAfterThePointerLeft)
{
    show(codedPicture(kWidth, kHeight));
    QTest::mouseMove(view.viewport(), QPoint(50, 60));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.viewport(), &leave);
    // Cleared after the leave event, so only reports caused by the scroll and the zoom would be
    // seen.
    hovers.clear();
    view.horizontalScrollBar()->setValue(10);
    view.zoomIn();
    EXPECT_TRUE(hovers.empty());
}

// ----------------------------------------------------------------- marks

// Pixels of a mark colour within `radius` of `centre`.
int markPixelsNear(const QImage &image, QPoint centre, int radius, bool reference)
{
    // The area searched is a square of 2 * radius + 1 pixels a side, not a disc. Parts outside the
    // image are skipped and simply add nothing.
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            // The limits are loose enough for blended edges. White counts as neither, since its
            // blue is too high for yellow and its red too high for cyan, so a star under a mark is
            // not mistaken for it.
            const bool yellow = c.red() > 200 && c.green() > 160 && c.blue() < 90;
            const bool cyan = c.red() < 90 && c.green() > 170 && c.blue() > 200;
            count += reference ? yellow : cyan;
        }
    }
    return count;
}

TEST_F(View, MarksAreDrawnOverThePictureNotIntoIt)
{
    QImage sky(600, 500, QImage::Format_RGB32);
    sky.fill(qRgb(5, 5, 12));
    sky.setPixel(120, 90, qRgb(255, 255, 255));
    show(sky);
    // QImage gives itself a new cache key when its pixels are changed, so an equal key later shows
    // that nothing was painted into the picture.
    const qint64 key = view.picture().cacheKey();
    view.setMarks({PictureMark{120, 90, 1, PictureMark::Kind::Reference},
                   PictureMark{300, 200, 4, PictureMark::Kind::Measurement}});
    QApplication::processEvents();
    const QImage drawn = shown();
    EXPECT_GT(markPixelsNear(drawn, QPoint(120, 90), 9, true), 10);
    EXPECT_GT(markPixelsNear(drawn, QPoint(300, 200), 7, false), 8);
    // The two kinds must not share a colour: no yellow may appear around a measurement.
    EXPECT_EQ(markPixelsNear(drawn, QPoint(300, 200), 7, true), 0);
    // The picture keeps its pixels (and its one copy).
    EXPECT_EQ(view.picture().cacheKey(), key);
    EXPECT_EQ(view.picture(), sky);

    // They follow the zoom and the scroll.
    zoomTo(4);
    view.ensurePixelVisible(QPoint(300, 200));
    QApplication::processEvents();
    EXPECT_GT(markPixelsNear(shown(), view.viewportPositionOf(QPoint(300, 200)).toPoint(), 8, false), 8);

    view.setMarksVisible(false);
    EXPECT_FALSE(view.marksVisible());
    QApplication::processEvents();
    EXPECT_EQ(markPixelsNear(shown(), view.viewportPositionOf(QPoint(300, 200)).toPoint(), 8, false), 0);
}

// Pixels tinted by a catalogue ring between `inner` and `outer` of `centre`.
int ringPixelsNear(const QImage &image, QPointF centre, double inner, double outer)
{
    int count = 0;
    for (int y = int(centre.y() - outer) - 1; y <= int(centre.y() + outer) + 1; ++y) {
        for (int x = int(centre.x() - outer) - 1; x <= int(centre.x() + outer) + 1; ++x) {
            // The half added to each coordinate measures from the middle of the device pixel, as
            // the centre is a point and not a pixel index.
            const double distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            if (!image.rect().contains(x, y) || distance < inner || distance > outer)
                continue;
            // The sky of 5, 5, 12 has blue only 7 above red, and white has no difference at all,
            // so neither passes the limits below.
            const QColor c = image.pixelColor(x, y);
            // Bluer and greener than the sky by a visible step.
            count += c.blue() > c.red() + 40 && c.green() > c.red() + 30;
        }
    }
    return count;
}

TEST_F(View, CatalogueRingsCircleTheirStarsFaintlyAndGoWithTheMarks)
{
    QImage sky(600, 500, QImage::Format_RGB32);
    sky.fill(qRgb(5, 5, 12));
    sky.setPixel(200, 150, qRgb(255, 255, 255));
    show(sky);
    view.setCatalogueRings({CatalogueRing{200, 150, true}, CatalogueRing{100.5, 60.25, false}});
    QApplication::processEvents();
    QImage drawn = shown();
    // A whole coordinate means the middle of its pixel, so half a pixel is added to get the point:
    // 200 becomes 200.5, and 100.5 becomes 101.
    const QPointF matched = view.viewportPositionOfPicturePoint(QPointF(200.5, 150.5));
    const QPointF other = view.viewportPositionOfPicturePoint(QPointF(101, 60.75));
    EXPECT_GT(ringPixelsNear(drawn, matched, 6, 10), 20);
    EXPECT_GT(ringPixelsNear(drawn, other, 6, 10), 20);
    // The star itself stays clear, and the picture keeps its pixels.
    EXPECT_EQ(ringPixelsNear(drawn, matched, 0, 5), 0);
    // The point 200.5, 150.5 rounds up to 201, 151, so one is taken off each way to reach the
    // star's own pixel.
    EXPECT_EQ(drawn.pixelColor(matched.toPoint() - QPoint(1, 1)), QColor(255, 255, 255))
        << qPrintable(drawn.pixelColor(matched.toPoint() - QPoint(1, 1)).name());
    EXPECT_EQ(view.picture(), sky);
    // A matched ring is the stronger.
    const QColor strong = drawn.pixelColor((matched + QPointF(8, 0)).toPoint());
    // Eight pixels to the right lies in the middle of the band from 6 to 10 where the rings were
    // found. Both samples lie over the same dark sky, so a higher sum means a stronger ring.
    const QColor faint = drawn.pixelColor((other + QPointF(8, 0)).toPoint());
    EXPECT_GT(strong.blue() + strong.green(), faint.blue() + faint.green());

    // They follow the zoom.
    zoomTo(2);
    view.ensurePixelVisible(QPoint(100, 60));
    QApplication::processEvents();
    // The band is still 6 to 10 at zoom 2: the ring's centre moves with the picture, but its
    // radius on the screen does not grow.
    EXPECT_GT(ringPixelsNear(shown(), view.viewportPositionOfPicturePoint(QPointF(101, 60.75)), 6, 10), 20);

    view.setMarksVisible(false);
    QApplication::processEvents();
    EXPECT_EQ(ringPixelsNear(shown(), view.viewportPositionOfPicturePoint(QPointF(101, 60.75)), 0, 12), 0);
    view.setMarksVisible(true);
    // Hiding the marks must only stop the drawing, not drop the list of rings.
    EXPECT_EQ(view.catalogueRings().size(), 2);

    // Even the same image counts as a new picture and clears the rings.
    show(sky);
    EXPECT_TRUE(view.catalogueRings().isEmpty());
}

TEST_F(View, AThousandMarksAllShow)
{
    QImage sky(400, 300, QImage::Format_RGB32);
    sky.fill(qRgb(0, 0, 0));
    show(sky);
    QList<PictureMark> marks;
    // The marks form 40 columns and 25 rows, the last one at 395, 293, so all lie inside the
    // picture.
    for (int i = 0; i < 1000; ++i)
        marks.append(
            PictureMark{(i % 40) * 10 + 5, (i / 40) * 12 + 5, i + 1, PictureMark::Kind::Measurement});
    view.setMarks(marks);
    QApplication::processEvents();
    const QImage drawn = shown();
    // These are the marks with index 0, 420 and 830, spread over the list so that a limit on the
    // number drawn would show.
    for (const QPoint at : {QPoint(5, 5), QPoint(205, 125), QPoint(305, 245)}) {
        EXPECT_GT(markPixelsNear(drawn, at, 5, false), 3) << at.x() << ", " << at.y();
    }
}

TEST_F(View, AFractionalMarkIsDrawnCentredAtItsFraction)
{
    QImage sky(600, 500, QImage::Format_RGB32);
    sky.fill(qRgb(5, 5, 12));
    show(sky);
    zoomTo(8);
    // The device positions worked out below assume that the picture starts at the viewport's
    // corner.
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(0);
    view.setMarks({PictureMark{20, 15, 1, PictureMark::Kind::Measurement}});
    QApplication::processEvents();
    const QImage whole = shown();
    // The same position written as a fraction draws the same.
    view.setMarks({PictureMark{20.0, 15.0, 1, PictureMark::Kind::Measurement}});
    QApplication::processEvents();
    EXPECT_EQ(shown(), whole);

    // A quarter pixel right and up is two device pixels each way at 8.
    view.setMarks({PictureMark{20.25, 14.75, 1, PictureMark::Kind::Measurement}});
    QApplication::processEvents();
    const QImage moved = shown();
    EXPECT_NE(moved, whole);
    // At zoom 8 a pixel is 8 device pixels wide and its middle is 4 in, so the mark's centre is at
    // 164, 124.
    const QPoint centre(20 * 8 + 4, 15 * 8 + 4);
    ASSERT_GT(markPixelsNear(whole, centre, 6, false), 8);
    // The sky is one flat colour, so only the mark can differ. Shifted by two right and two up,
    // the whole drawing must match exactly, without being rounded to whole picture pixels.
    for (int y = centre.y() - 40; y <= centre.y() + 30; ++y) {
        for (int x = centre.x() - 30; x <= centre.x() + 60; ++x)
            ASSERT_EQ(moved.pixel(x, y), whole.pixel(x - 2, y + 2)) << x << ", " << y;
    }
}

// ------------------------------------------------------------ reductions

TEST_F(View, ASingleBrightPixelShowsAtEveryReduction)
{
    QImage sky(4000, 3000, QImage::Format_RGB32);
    sky.fill(qRgb(0, 0, 0));
    const QPoint star(1234, 2345);
    sky.setPixel(star, qRgb(255, 255, 255));
    show(sky);
    // The zooms include halvings and values between them. At a sixteenth, picking one pixel out of
    // each block of 256 would nearly always lose the star.
    for (const double zoom : {2.0 / 3, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 1.0 / 8, 1.0 / 12, 1.0 / 16}) {
        zoomTo(zoom);
        view.ensurePixelVisible(star);
        QApplication::processEvents();
        const QImage drawn = shown();
        const QPoint expected = view.viewportPositionOf(star).toPoint();
        int bright = 0;
        QPoint found;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // The margin is left out because its palette colour may be bright too, and at a
                // sixteenth the picture is only 250 pixels wide and leaves some in view.
                if (drawn.pixelColor(x, y) != margin() && qGray(drawn.pixel(x, y)) > 200) {
                    ++bright;
                    found = QPoint(x, y);
                }
            }
        }
        ASSERT_GE(bright, 1) << "at zoom " << zoom;
        // The distance adds both directions, so one device pixel off each way is still accepted.
        EXPECT_LE((found - expected).manhattanLength(), 2) << "at zoom " << zoom;
    }
}

} // namespace
