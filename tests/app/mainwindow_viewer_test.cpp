// Checks the window as a viewer: the pointed pixel's own value in the status bar, and the display stretch control changing the picture shown and nothing else.
#include "app/pixelvaluetext.h"
#include "app/stretchdialog.h"
#include "widgets/histogramview.h"
#include "windowrig.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using imagedecode::PictureSamples;
using imagedecode::StretchPreset;

// Samples with values given per pixel and channel.
class FakeSamples : public PictureSamples
{
public:
    FakeSamples(int channels, std::vector<double> values)
        : PictureSamples(int(values.size()) / channels, 1, channels, 65535)
        , m_values(std::move(values))
    { }

private:
    double sampleAt(int x, int, int channel) const override
    {
        return m_values[std::size_t(x * channels() + channel)];
    }
    std::vector<double> m_values;
};

TEST(PixelValueText, DeepGreyColourAndBlank)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FakeSamples grey(1, {65535, 0.0125, nan, -3, 1.5e-7});
    EXPECT_EQ(pixelValueText(grey, 0, 0), QStringLiteral("值 65535"));
    EXPECT_EQ(pixelValueText(grey, 1, 0), QStringLiteral("值 0.0125"));
    EXPECT_EQ(pixelValueText(grey, 2, 0), QStringLiteral("值 NaN"));
    EXPECT_EQ(pixelValueText(grey, 3, 0), QStringLiteral("值 -3"));
    EXPECT_EQ(pixelValueText(grey, 4, 0), QStringLiteral("值 1.5e-07"));
    EXPECT_EQ(pixelValueText(grey, 9, 0), QStringLiteral("值 NaN")) << "outside the picture";
    const FakeSamples colour(3, {12, 34, 56, 7, 7, 7, nan, 1, 2});
    EXPECT_EQ(pixelValueText(colour, 0, 0), QStringLiteral("值 R 12 G 34 B 56"));
    EXPECT_EQ(pixelValueText(colour, 1, 0), QStringLiteral("值 7")) << "grey in three channels";
    EXPECT_EQ(pixelValueText(colour, 2, 0), QStringLiteral("值 R NaN G 1 B 2"));
}

// A 16-bit grey picture whose value at (x, y) is 100 + x + 1000 * (y % 50).
QImage deepPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_Grayscale16);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<std::uint16_t *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = std::uint16_t(100 + x + 1000 * (y % 50));
    }
    return picture;
}

class Viewer : public ::testing::Test
{
protected:
    QLabel *valueLabel() { return windowPart<QLabel>(w, "pixelValueLabel"); }
    StretchDialog *stretchDialog()
    {
        windowAction(w, "stretchAction")->trigger();
        return windowPart<StretchDialog>(w, "stretchDialog");
    }

    WindowRig rig;
    MainWindow &w = rig.window;
};

TEST_F(Viewer, TheStatusBarShowsThePointedPixelsOwnValue)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("deep.png")), deepPicture(1000, 800), "PNG"));
    EXPECT_TRUE(valueLabel()->text().isEmpty());
    rig.moveTo(123, 57);
    EXPECT_EQ(pixelLabel(w)->text(), QStringLiteral("X: 123  Y:  57"));
    EXPECT_EQ(valueLabel()->text(), QStringLiteral("值 %1").arg(100 + 123 + 1000 * 7));

    QImage colour(1000, 800, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    colour.setPixel(500, 400, qRgb(200, 100, 50));
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("colour.bmp")), colour, "BMP"));
    EXPECT_TRUE(valueLabel()->text().isEmpty()) << "a new picture starts without";
    rig.moveTo(500, 400);
    EXPECT_EQ(valueLabel()->text(), QStringLiteral("值 R 200 G 100 B 50"));
}

TEST_F(Viewer, StretchPresetsChangeOnlyTheDisplay)
{
    const QString path = rig.openCalibrated();
    Q_UNUSED(path);
    rig.click(500, 400);
    const std::vector<QString> report = reportLines(w);
    const QList<PictureMark> marks = pictureView(w)->marks();
    const QImage original = pictureView(w)->picture();
    pictureView(w)->setZoom(2);
    pictureView(w)->ensurePixelVisible(QPoint(500, 400));
    const QPointF at = pictureView(w)->viewportPositionOf(QPoint(500, 400));

    StretchDialog *dialog = stretchDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isAutomatic());
    dialog->choosePreset(StretchPreset::Percent99);
    QApplication::processEvents();
    EXPECT_NE(pictureView(w)->picture(), original);
    EXPECT_EQ(pictureView(w)->picture().size(), original.size());
    // Zoom, scroll, marks, report and what the pointer reads stay.
    EXPECT_EQ(pictureView(w)->zoom(), 2);
    EXPECT_EQ(pictureView(w)->viewportPositionOf(QPoint(500, 400)), at);
    EXPECT_EQ(pictureView(w)->marks(), marks);
    EXPECT_EQ(reportLines(w), report);
    rig.moveTo(321, 234);
    EXPECT_EQ(pixelLabel(w)->text(), QStringLiteral("X: 321  Y: 234"));

    // Automatic again: the picture as opened, pixel for pixel.
    dialog->choosePreset(StretchPreset::Automatic);
    QApplication::processEvents();
    EXPECT_EQ(pictureView(w)->picture(), original);
    // The identity line of an 8-bit picture is the automatic one too.
    dialog->setPoints(0, 255);
    QApplication::processEvents();
    EXPECT_EQ(pictureView(w)->picture(), original);
    EXPECT_EQ(windowPart<QComboBox>(*dialog, "stretchPreset")->currentIndex(), 5);

    rig.click(880, 200);
    EXPECT_EQ(reportLines(w).back(),
              QStringLiteral("测量星 2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'43\""));
}

// A sky piled at the low end of a 16-bit range: after the 99 % preset the
// histogram shows the two points apart, each to be grasped.
TEST_F(Viewer, TheHistogramShowsThePresetsPointsApart)
{
    QImage picture(400, 300, QImage::Format_Grayscale16);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<std::uint16_t *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = std::uint16_t((x * 7 + y * 13) % 401 == 0 ? 65535 : 1000 + (x * 31 + y * 17) % 200);
    }
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.png")), picture, "PNG"));
    StretchDialog *dialog = stretchDialog();
    dialog->choosePreset(StretchPreset::Percent99);
    auto *histogram = windowPart<HistogramView>(*dialog, "stretchHistogram");
    ASSERT_TRUE(histogram);
    EXPECT_LT(dialog->points().white, 2000);
    EXPECT_GE(histogram->xOf(dialog->points().white) - histogram->xOf(dialog->points().black),
              histogram->width() / 3);
}

// At the start the report has the keyboard: a Space held over the picture
// pans all the same, and neither reaches the report nor makes the press a
// reference star; one pressed and released without a drag is typed there.
TEST_F(Viewer, SpaceOverThePictureBeforeAnyClickPansAndNeverTypes)
{
    QImage picture(2000, 1500, QImage::Format_RGB32);
    picture.fill(qRgb(20, 20, 30));
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("wide.bmp")), picture, "BMP"));
    ReportEdit *report = reportEdit(w);
    report->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), report);
    const QString before = report->reportText();
    PictureView *view = pictureView(w);
    rig.moveTo(300, 200);
    const QPoint from = view->viewportPositionOf(QPoint(300, 200)).toPoint();

    QTest::keyPress(report, Qt::Key_Space);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view->viewport(), from - QPoint(60, 40));
    QTest::mouseMove(view->viewport(), from - QPoint(120, 80));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from - QPoint(120, 80));
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(rig.script.entryCalls, 0) << "the drag asked for no reference star";
    EXPECT_EQ(report->reportText(), before) << "no space in the report";
    EXPECT_EQ(view->horizontalScrollBar()->value(), 120);
    EXPECT_EQ(view->verticalScrollBar()->value(), 80);

    report->setFocus();
    rig.moveTo(500, 300);
    QTest::keyClick(report, Qt::Key_Space);
    EXPECT_EQ(report->reportText(),
              before.left(report->textCursor().position() - 1) + QLatin1Char(' ')
                  + before.mid(report->textCursor().position() - 1))
        << "a Space typed without a drag is typed";
    EXPECT_EQ(rig.script.entryCalls, 0);
    // Released: a click is a reference star again.
    rig.script.entries.push_back({QString(), QString(), false});
    rig.click(500, 300);
    EXPECT_EQ(rig.script.entryCalls, 1);
}

TEST_F(Viewer, ADeepPicturesAutomaticStretchIsTheOneItOpenedWith)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("deep.png")), deepPicture(300, 200), "PNG"));
    const QImage original = pictureView(w)->picture();
    StretchDialog *dialog = stretchDialog();
    const imagedecode::SampleStatistics &statistics = dialog->statistics();
    EXPECT_EQ(statistics.minimum(), 100);
    EXPECT_EQ(statistics.maximum(), 100 + 299 + 49000);

    dialog->choosePreset(StretchPreset::MinMax);
    QApplication::processEvents();
    EXPECT_EQ(dialog->points().black, 100);
    EXPECT_EQ(dialog->points().white, 100 + 299 + 49000);
    const QImage minMax = pictureView(w)->picture();
    EXPECT_EQ(qGray(minMax.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(minMax.pixel(299, 49)), 255);
    EXPECT_EQ(windowPart<QDoubleSpinBox>(*dialog, "whitePoint")->value(), 100 + 299 + 49000);

    // Black and white of one's own, typed.
    windowPart<QDoubleSpinBox>(*dialog, "blackPoint")->setValue(10100);
    QApplication::processEvents();
    EXPECT_EQ(dialog->points().black, 10100);
    // 9399 is below the black point, 49399 at the white.
    EXPECT_EQ(qGray(pictureView(w)->picture().pixel(299, 9)), 0);
    EXPECT_EQ(qGray(pictureView(w)->picture().pixel(299, 49)), 255);

    dialog->choosePreset(StretchPreset::Automatic);
    QApplication::processEvents();
    EXPECT_EQ(pictureView(w)->picture(), original);
    EXPECT_GT(dialog->lastRenderMilliseconds(), 0);

    // Another picture starts at the automatic stretch.
    dialog->choosePreset(StretchPreset::Percent995);
    QApplication::processEvents();
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("deep2.png")), deepPicture(250, 150), "PNG"));
    EXPECT_TRUE(dialog->isAutomatic());
    EXPECT_EQ(dialog->statistics().maximum(), 100 + 249 + 49000);
}

} // namespace
