// Measuring comfort in the main window: taking back a reference star, the
// report's undo belonging to the user, the window on small screens.
#include "windowrig.h"

#include <QAction>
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

} // namespace
