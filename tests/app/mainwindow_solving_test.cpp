// Checks the window's Solve action with fake solvers: when it can be used, cancelling, what it tells, and that nothing else changes.
#include "windowrig.h"

#include "support/syntheticsky.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace syntheticsky;

// Points the window's solver at a fake one before the window is made.
struct SolverChoice
{
    explicit SolverChoice(const QString &path) { qputenv("SIDEREON_SOLVE_FIELD", QFile::encodeName(path)); }
    ~SolverChoice() { qunsetenv("SIDEREON_SOLVE_FIELD"); }
};

QString fake(const char *name)
{
    return QStringLiteral(SIDEREON_FAKE_SOLVERS "/") + QString::fromLatin1(name);
}

class Solving : public ::testing::Test
{
protected:
    explicit Solving(const QString &solver = fake("hang.sh"))
        : choice(solver)
    { }

    // A 1000 x 800 16-bit field of thirty stars, opened and calibrated with three of them.
    void openStarField()
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<double> along(30, 970), down(30, 770);
        std::vector<Star> stars;
        for (int i = 0; i < 30; ++i)
            stars.push_back({along(random), down(random), 20000.0 + 3000 * i});
        const std::vector<uint16_t> samples = render(1000, 800, stars, 3, 1000, 10, 9);
        QImage picture(1000, 800, QImage::Format_Grayscale16);
        for (int y = 0; y < 800; ++y)
            std::copy_n(&samples[std::size_t(y) * 1000], 1000,
                        reinterpret_cast<uint16_t *>(picture.scanLine(y)));
        rig.open(writePicture(rig.dir.filePath(QStringLiteral("stars.png")), picture, "PNG"));
        for (const ExampleStar &star : kExampleStars)
            rig.enterStar(star.x, star.y, star.ra, star.dec);
        ASSERT_TRUE(rig.window.session().isCalibrated());
    }

    QAction *solveAction() { return rig.window.findChild<QAction *>(QStringLiteral("solveAction")); }
    QString statusText() { return rig.window.statusBar()->currentMessage(); }
    // Waits until the solve has ended; false after `seconds`.
    bool awaitEnd(double seconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (solveAction()->isChecked() && clock.elapsed() < seconds * 1000)
            QTest::qWait(20);
        return !solveAction()->isChecked();
    }

    SolverChoice choice;
    WindowRig rig;
};

TEST_F(Solving, NeedsAPictureAndSitsOnTheToolBar)
{
    QAction *action = solveAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("解算"));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_FALSE(action->icon().isNull());
    EXPECT_FALSE(action->isEnabled());
    auto *toolBar = rig.window.findChild<QToolBar *>(QStringLiteral("fileToolBar"));
    ASSERT_TRUE(toolBar->actions().contains(action));
    EXPECT_TRUE(toolBar->actions().at(toolBar->actions().indexOf(action) - 1)->isSeparator());
    openStarField();
    EXPECT_TRUE(action->isEnabled());
}

TEST_F(Solving, EscapeAndTheButtonCancelAndNothingChanges)
{
    openStarField();
    const QString report = reportEdit(rig.window)->reportText();
    const bool reportChanged = reportEdit(rig.window)->isChanged();
    const std::string calibrationLine = rig.window.session().calibration()->reportLine();

    // Ctrl+L starts, Esc stops within a second.
    QTest::keyClick(&rig.window, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(solveAction()->isChecked());
    QTest::qWait(300);
    EXPECT_TRUE(statusText().startsWith(QStringLiteral("解算中"))) << statusText().toStdString();
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    ASSERT_TRUE(awaitEnd(1.0));
    EXPECT_EQ(statusText(), QStringLiteral("解算已取消"));

    // The tool button again stops it too.
    solveAction()->trigger();
    ASSERT_TRUE(solveAction()->isChecked());
    QTest::qWait(200);
    solveAction()->trigger();
    ASSERT_TRUE(awaitEnd(1.0));
    EXPECT_EQ(statusText(), QStringLiteral("解算已取消"));

    EXPECT_EQ(reportEdit(rig.window)->reportText(), report);
    EXPECT_EQ(reportEdit(rig.window)->isChanged(), reportChanged);
    ASSERT_TRUE(rig.window.session().isCalibrated());
    EXPECT_EQ(rig.window.session().calibration()->reportLine(), calibrationLine);
}

class SolvingWithoutSolution : public Solving
{
protected:
    SolvingWithoutSolution()
        : Solving(fake("nofiles.sh"))
    { }
};

TEST_F(SolvingWithoutSolution, SaysSoAndChangesNothing)
{
    openStarField();
    const QString report = reportEdit(rig.window)->reportText();
    solveAction()->trigger();
    ASSERT_TRUE(awaitEnd(10));
    EXPECT_TRUE(statusText().startsWith(QStringLiteral("解算未成功"))) << statusText().toStdString();
    EXPECT_EQ(reportEdit(rig.window)->reportText(), report);
    EXPECT_TRUE(rig.window.session().isCalibrated());
    EXPECT_TRUE(solveAction()->isEnabled());
}

class SolvingWithoutSolver : public Solving
{
protected:
    SolvingWithoutSolver()
        : Solving(QStringLiteral("/nonexistent/solve-field"))
    { }
};

TEST_F(SolvingWithoutSolver, SaysTheSolverIsMissing)
{
    openStarField();
    solveAction()->trigger();
    EXPECT_FALSE(solveAction()->isChecked());
    EXPECT_TRUE(statusText().startsWith(QStringLiteral("找不到解算程序"))) << statusText().toStdString();
}

} // namespace
