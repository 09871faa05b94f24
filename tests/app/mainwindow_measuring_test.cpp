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
    void enter(int i)
    {
        rig.enterStar(kExampleStars[i].x, kExampleStars[i].y, kExampleStars[i].ra, kExampleStars[i].dec);
    }
    void undoStar() { undoStarAction(w)->trigger(); }

    WindowRig rig;
    MainWindow &w = rig.window;
};

TEST_F(Measuring, TakingBackAStarIsAvailableOnlyWhileStarsAreHeldAndNothingWasMeasured)
{
    EXPECT_FALSE(undoStarAction(w)->isEnabled());
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    EXPECT_FALSE(undoStarAction(w)->isEnabled());
    for (int i = 0; i < 3; ++i) {
        enter(i);
        EXPECT_TRUE(undoStarAction(w)->isEnabled()) << "star " << i + 1;
    }
    rig.click(500, 400);
    EXPECT_FALSE(undoStarAction(w)->isEnabled());
    undoStar();
    EXPECT_EQ(stage(w.session()), 4);
}

TEST_F(Measuring, TakingBackTheSecondStar)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    enter(0);
    const std::vector<QString> withOne = reportLines(w);
    enter(1);
    undoStar();
    EXPECT_EQ(w.session().referenceCount(), 1);
    EXPECT_EQ(reportLines(w), withOne);
    EXPECT_EQ(pictureView(w)->statusTip(), kPickReference);
    enter(1);
    EXPECT_TRUE(reportLines(w).back().startsWith(QStringLiteral("参考星2: X: 880")));
}

TEST_F(Measuring, TakingBackTheThirdStarUndoesTheCalibration)
{
    rig.openCalibrated();
    const std::vector<QString> calibrated = reportLines(w);
    ASSERT_EQ(calibrated.back(), kExampleDetLine);
    ASSERT_EQ(pictureView(w)->statusTip(), kMeasure);
    const QString ra = raLabel(w)->text();

    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(w.session().isCalibrated());
    EXPECT_EQ(w.session().referenceCount(), 2);
    EXPECT_EQ(reportLines(w), std::vector<QString>(calibrated.begin(), calibrated.end() - 2));
    EXPECT_EQ(pictureView(w)->statusTip(), kPickReference);
    EXPECT_EQ(raLabel(w)->text(), ra);

    // The next click asks for star 3 again, and the same star calibrates alike.
    enter(2);
    EXPECT_EQ(reportLines(w), calibrated);
    EXPECT_EQ(pictureView(w)->statusTip(), kMeasure);
}

TEST_F(Measuring, TakingBackLeavesTheUsersTextAlone)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    enter(0);
    // The user rewrote the star's line and typed a note after it.
    QTextCursor cursor(reportEdit(w)->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.insertText(QStringLiteral("my star "));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("note"));
    const QString text = reportEdit(w)->reportText();
    undoStar();
    EXPECT_EQ(w.session().referenceCount(), 0);
    EXPECT_EQ(reportEdit(w)->reportText(), text);
}

TEST_F(Measuring, TheDuplicateStarDeadEndHasAWayOut)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    enter(0);
    rig.enterStar(880, 200, kExampleStars[0].ra, kExampleStars[0].dec); // typed the same again
    enter(2);
    ASSERT_EQ(rig.script.messages.size(), 1u);
    ASSERT_EQ(w.session().referenceCount(), 2);
    undoStar();
    enter(1);
    enter(2);
    EXPECT_TRUE(w.session().isCalibrated());
    EXPECT_EQ(reportLines(w).back(), kExampleDetLine);
}

TEST_F(Measuring, ReportUndoNeverTouchesTheProgramsLines)
{
    rig.openCalibrated();
    const QString program = reportEdit(w)->reportText();
    reportEdit(w)->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(reportEdit(w), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(reportEdit(w)->reportText(), program);

    // The user's own typing is undone and redone.
    reportEdit(w)->moveCursor(QTextCursor::End);
    QTest::keyClicks(reportEdit(w), QStringLiteral("seeing 2"));
    ASSERT_EQ(reportEdit(w)->reportText(), program + QStringLiteral("seeing 2"));
    QTest::keyClick(reportEdit(w), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(reportEdit(w)->reportText(), program);
    QTest::keyClick(reportEdit(w), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(reportEdit(w)->reportText(), program + QStringLiteral("seeing 2"));

    // A measurement line is the program's: undo neither removes it nor
    // brings back anything it replaced.
    rig.click(500, 400);
    const QString measured = reportEdit(w)->reportText();
    reportEdit(w)->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(reportEdit(w), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(reportEdit(w)->reportText(), measured);
    QTest::keyClick(reportEdit(w), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(reportEdit(w)->reportText(), measured);
}

using Kind = PictureMark::Kind;

TEST_F(Measuring, MarksFollowTheStarsAndMeasurements)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.bmp")), testPicture(1000, 800), "BMP"));
    const QImage picture = pictureView(w)->picture().copy();
    EXPECT_TRUE(pictureView(w)->marks().isEmpty());
    enter(0);
    enter(1);
    // A doubled third star is rejected and its mark goes with its line.
    rig.enterStar(100, 120, kExampleStars[0].ra, kExampleStars[0].dec);
    ASSERT_EQ(rig.script.messages.size(), 1u);
    EXPECT_EQ(pictureView(w)->marks(),
              (QList<PictureMark>{{100, 120, 1, Kind::Reference}, {880, 200, 2, Kind::Reference}}));
    enter(2);
    undoStar();
    EXPECT_EQ(pictureView(w)->marks().size(), 2);
    enter(2);
    rig.click(500, 400);
    rig.click(10, 20);
    EXPECT_EQ(pictureView(w)->marks(),
              (QList<PictureMark>{{100, 120, 1, Kind::Reference},
                                  {880, 200, 2, Kind::Reference},
                                  {450, 720, 3, Kind::Reference},
                                  {500, 400, 1, Kind::Measurement},
                                  {10, 20, 2, Kind::Measurement}}));
    // The marks are drawn over the picture, never into it.
    EXPECT_EQ(pictureView(w)->picture(), picture);

    // Hidden and shown again by one action.
    reportEdit(w)->setFocus();
    QTest::keyClick(reportEdit(w), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(pictureView(w)->marksVisible());
    marksAction(w)->trigger();
    EXPECT_TRUE(pictureView(w)->marksVisible());

    // A new picture starts without marks.
    rig.script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("next.bmp")), testPicture(60, 40), "BMP"));
    EXPECT_TRUE(pictureView(w)->marks().isEmpty());
}

TEST_F(Measuring, ZoomStepsShortcutsAndTheLevelShown)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.bmp")), testPicture(1000, 800), "BMP"));
    EXPECT_EQ(pictureView(w)->zoom(), 1.0);
    EXPECT_EQ(zoomLabel(w)->text(), QStringLiteral("100%"));
    reportEdit(w)->setFocus();
    QTest::keyClick(reportEdit(w), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(pictureView(w)->zoom(), 1.0);
    EXPECT_EQ(zoomLabel(w)->text(), QStringLiteral("%1%").arg(pictureView(w)->zoom() * 100));
    QTest::keyClick(reportEdit(w), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(reportEdit(w), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(pictureView(w)->zoom(), 1.0);
    QTest::keyClick(reportEdit(w), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(pictureView(w)->zoom(), 1.0);
    // The typing in the report is untouched by the zoom keys.
    EXPECT_EQ(reportLines(w).size(), 2u);

    fitAction(w)->trigger();
    const double fit = pictureView(w)->zoom();
    EXPECT_LT(fit, 1.0);
    EXPECT_LE(1000 * fit, pictureView(w)->viewport()->width() + 1e-9);
    EXPECT_LE(800 * fit, pictureView(w)->viewport()->height() + 1e-9);

    // Clicks at any zoom are the pixel under the pointer.
    for (int i = 0; i < 6; ++i)
        zoomInAction(w)->trigger();
    rig.enterStar(123, 456, kExampleStars[0].ra, kExampleStars[0].dec);
    EXPECT_EQ(w.session().referenceStars().at(0).x, 123);
    EXPECT_EQ(w.session().referenceStars().at(0).y, 456);

    // A new picture opens at 1:1.
    rig.script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("next.bmp")), testPicture(60, 40), "BMP"));
    EXPECT_EQ(pictureView(w)->zoom(), 1.0);
    EXPECT_EQ(zoomLabel(w)->text(), QStringLiteral("100%"));
}

} // namespace
