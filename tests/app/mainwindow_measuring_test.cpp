// Measuring comfort in the main window: taking back a reference star, the
// report's undo belonging to the user, the window on small screens.
#include "windowrig.h"

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

const QString kPickReference = QStringLiteral("点击选择参考星");
const QString kMeasure = QStringLiteral("点击测量坐标");

class Measuring : public ::testing::Test
{
protected:
    void enter(int i) { rig.enterStar(kExampleStars[i].x, kExampleStars[i].y, kExampleStars[i].ra, kExampleStars[i].dec); }
    void undoStar() { w.undoStarAction()->trigger(); }

    WindowRig rig;
    MainWindow &w = rig.window;
};

TEST_F(Measuring, TakingBackAStarIsAvailableOnlyWhileStarsAreHeldAndNothingWasMeasured)
{
    EXPECT_FALSE(w.undoStarAction()->isEnabled());
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    EXPECT_FALSE(w.undoStarAction()->isEnabled());
    for (int i = 0; i < 3; ++i) {
        enter(i);
        EXPECT_TRUE(w.undoStarAction()->isEnabled()) << "star " << i + 1;
    }
    rig.click(500, 400);
    EXPECT_FALSE(w.undoStarAction()->isEnabled());
    undoStar();
    EXPECT_EQ(stage(w.plate()), 4);
}

TEST_F(Measuring, TakingBackTheSecondStar)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    enter(0);
    const std::vector<QString> withOne = reportLines(w);
    enter(1);
    undoStar();
    EXPECT_EQ(w.plate().referenceCount(), 1);
    EXPECT_EQ(reportLines(w), withOne);
    EXPECT_EQ(w.pictureView()->statusTip(), kPickReference);
    enter(1);
    EXPECT_TRUE(reportLines(w).back().startsWith(QStringLiteral("参考星2: X: 880")));
}

TEST_F(Measuring, TakingBackTheThirdStarUndoesTheCalibration)
{
    rig.openCalibrated();
    const std::vector<QString> calibrated = reportLines(w);
    ASSERT_EQ(calibrated.back(), kExampleDetLine);
    ASSERT_EQ(w.pictureView()->statusTip(), kMeasure);
    const QString ra = w.raLabel()->text();

    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(w.plate().isCalibrated());
    EXPECT_EQ(w.plate().referenceCount(), 2);
    EXPECT_EQ(reportLines(w), std::vector<QString>(calibrated.begin(), calibrated.end() - 2));
    EXPECT_EQ(w.pictureView()->statusTip(), kPickReference);
    EXPECT_EQ(w.raLabel()->text(), ra);

    // The next click asks for star 3 again, and the same star calibrates alike.
    enter(2);
    EXPECT_EQ(reportLines(w), calibrated);
    EXPECT_EQ(w.pictureView()->statusTip(), kMeasure);
}

TEST_F(Measuring, TakingBackLeavesTheUsersTextAlone)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    enter(0);
    // The user rewrote the star's line and typed a note after it.
    QTextCursor cursor(w.reportEdit()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.insertText(QStringLiteral("my star "));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("note"));
    const QString text = w.reportEdit()->reportText();
    undoStar();
    EXPECT_EQ(w.plate().referenceCount(), 0);
    EXPECT_EQ(w.reportEdit()->reportText(), text);
}

TEST_F(Measuring, TheDuplicateStarDeadEndHasAWayOut)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    enter(0);
    rig.enterStar(880, 200, kExampleStars[0].ra, kExampleStars[0].dec); // typed the same again
    enter(2);
    ASSERT_EQ(rig.script.messages.size(), 1u);
    ASSERT_EQ(w.plate().referenceCount(), 2);
    undoStar();
    enter(1);
    enter(2);
    EXPECT_TRUE(w.plate().isCalibrated());
    EXPECT_EQ(reportLines(w).back(), kExampleDetLine);
}

TEST_F(Measuring, ReportUndoNeverTouchesTheProgramsLines)
{
    rig.openCalibrated();
    const QString program = w.reportEdit()->reportText();
    w.reportEdit()->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w.reportEdit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.reportEdit()->reportText(), program);

    // The user's own typing is undone and redone.
    w.reportEdit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.reportEdit(), QStringLiteral("seeing 2"));
    ASSERT_EQ(w.reportEdit()->reportText(), program + QStringLiteral("seeing 2"));
    QTest::keyClick(w.reportEdit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.reportEdit()->reportText(), program);
    QTest::keyClick(w.reportEdit(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.reportEdit()->reportText(), program + QStringLiteral("seeing 2"));

    // A measurement line is the program's: undo neither removes it nor
    // brings back anything it replaced.
    rig.click(500, 400);
    const QString measured = w.reportEdit()->reportText();
    w.reportEdit()->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w.reportEdit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.reportEdit()->reportText(), measured);
    QTest::keyClick(w.reportEdit(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.reportEdit()->reportText(), measured);
}

using Kind = PictureMark::Kind;

TEST_F(Measuring, MarksFollowTheStarsAndMeasurements)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.bmp")), testPicture(1000, 800), "BMP"));
    const QImage picture = w.pictureView()->picture().copy();
    EXPECT_TRUE(w.pictureView()->marks().isEmpty());
    enter(0);
    enter(1);
    // A doubled third star is rejected and its mark goes with its line.
    rig.enterStar(100, 120, kExampleStars[0].ra, kExampleStars[0].dec);
    ASSERT_EQ(rig.script.messages.size(), 1u);
    EXPECT_EQ(w.pictureView()->marks(),
              (QList<PictureMark>{{100, 120, 1, Kind::Reference}, {880, 200, 2, Kind::Reference}}));
    enter(2);
    undoStar();
    EXPECT_EQ(w.pictureView()->marks().size(), 2);
    enter(2);
    rig.click(500, 400);
    rig.click(10, 20);
    EXPECT_EQ(w.pictureView()->marks(),
              (QList<PictureMark>{{100, 120, 1, Kind::Reference},
                                  {880, 200, 2, Kind::Reference},
                                  {450, 720, 3, Kind::Reference},
                                  {500, 400, 1, Kind::Measurement},
                                  {10, 20, 2, Kind::Measurement}}));
    // The marks are drawn over the picture, never into it.
    EXPECT_EQ(w.pictureView()->picture(), picture);

    // Hidden and shown again by one action.
    w.reportEdit()->setFocus();
    QTest::keyClick(w.reportEdit(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(w.pictureView()->marksVisible());
    w.marksAction()->trigger();
    EXPECT_TRUE(w.pictureView()->marksVisible());

    // A new picture starts without marks.
    rig.script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("next.bmp")), testPicture(60, 40), "BMP"));
    EXPECT_TRUE(w.pictureView()->marks().isEmpty());
}

TEST_F(Measuring, ZoomStepsShortcutsAndTheLevelShown)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.bmp")), testPicture(1000, 800), "BMP"));
    EXPECT_EQ(w.pictureView()->zoom(), 1.0);
    EXPECT_EQ(w.zoomLabel()->text(), QStringLiteral("100%"));
    w.reportEdit()->setFocus();
    QTest::keyClick(w.reportEdit(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(w.pictureView()->zoom(), 1.0);
    EXPECT_EQ(w.zoomLabel()->text(), QStringLiteral("%1%").arg(w.pictureView()->zoom() * 100));
    QTest::keyClick(w.reportEdit(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(w.reportEdit(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(w.pictureView()->zoom(), 1.0);
    QTest::keyClick(w.reportEdit(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(w.pictureView()->zoom(), 1.0);
    // The typing in the report is untouched by the zoom keys.
    EXPECT_EQ(reportLines(w).size(), 2u);

    w.fitAction()->trigger();
    const double fit = w.pictureView()->zoom();
    EXPECT_LT(fit, 1.0);
    EXPECT_LE(1000 * fit, w.pictureView()->viewport()->width() + 1e-9);
    EXPECT_LE(800 * fit, w.pictureView()->viewport()->height() + 1e-9);

    // Clicks at any zoom are the pixel under the pointer.
    for (int i = 0; i < 6; ++i)
        w.zoomInAction()->trigger();
    rig.enterStar(123, 456, kExampleStars[0].ra, kExampleStars[0].dec);
    EXPECT_EQ(w.plate().reference(0).x, 123);
    EXPECT_EQ(w.plate().reference(0).y, 456);

    // A new picture opens at 1:1.
    rig.script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("next.bmp")), testPicture(60, 40), "BMP"));
    EXPECT_EQ(w.pictureView()->zoom(), 1.0);
    EXPECT_EQ(w.zoomLabel()->text(), QStringLiteral("100%"));
}

} // namespace
