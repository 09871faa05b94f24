// Opening in the background: the old picture stays usable, Esc and a second open cancel, failures and closing change nothing.
#include "windowrig.h"

#include "imageio/base/imageerror.h"
#include "imageio/imageloader.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Holds a read of a file whose name contains "slow" until the test lets it
// go, as a long read would; other files are read at once.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool sawCancel = false;
    // Thrown as the read's ImageError once released, when not empty.
    std::string failure;

    void release()
    {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool is(bool Gate::*flag)
    {
        const std::lock_guard lock(mutex);
        return this->*flag;
    }
};

PictureOpener::Loader gatedLoader(const std::shared_ptr<Gate> &gate)
{
    return [gate](const QString &path, LoadControl &control) {
        if (!path.contains(QStringLiteral("slow")))
            return loadSkyPicture(path, control);
        {
            const std::lock_guard lock(gate->mutex);
            gate->entered = true;
        }
        control.advance(0.42);
        std::unique_lock lock(gate->mutex);
        while (!gate->released) {
            if (control.isCancelled()) {
                gate->sawCancel = true;
                lock.unlock();
                control.advance(0.5); // throws LoadCancelled, as a reader's checkpoint does
            }
            gate->changed.wait_for(lock, std::chrono::milliseconds(2));
        }
        lock.unlock();
        if (!gate->failure.empty())
            throw ImageError(gate->failure);
        return loadSkyPicture(path, control);
    };
}

// Everything an open that does not complete must leave as it was.
struct State
{
    explicit State(const MainWindow &w)
        : pictureKey(pictureView(w)->picture().cacheKey())
        , report(reportEdit(w)->reportText())
        , changed(reportEdit(w)->isChanged())
        , stage(::stage(w.session()))
        , calibrated(w.session().isCalibrated())
        , marks(pictureView(w)->marks().size())
        , lastMark(marks ? pictureView(w)->marks().back().number : -1)
        , hint(pictureView(w)->statusTip())
        , readout(pixelLabel(w)->text() + raLabel(w)->text() + decLabel(w)->text())
        , fileName(w.pictureFileName())
    { }
    bool operator==(const State &) const = default;

    qint64 pictureKey;
    QString report;
    bool changed;
    int32_t stage;
    bool calibrated;
    qsizetype marks;
    int lastMark;
    QString hint;
    QString readout;
    QString fileName;
};

void PrintTo(const State &s, std::ostream *os)
{
    *os << "{picture " << s.pictureKey << ", stage " << s.stage << ", marks " << s.marks << " (last "
        << s.lastMark << "), file " << s.fileName.toStdString() << ", report \"" << s.report.toStdString()
        << "\"}";
}

class BackgroundOpen : public ::testing::Test
{
protected:
    BackgroundOpen()
    {
        pictureOpener(w)->setLoader(gatedLoader(gate));
        calibratedPath = rig.openCalibrated();
        rig.click(300, 300);
        rig.moveTo(310, 320);
    }

    // Starts opening slowPath through the Open action and waits until its
    // read is under way.
    void startSlowOpen()
    {
        script.openAnswers.push_back(slowPath);
        openAction(w)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return gate->is(&Gate::entered); }, 30000));
        ASSERT_TRUE(pictureOpener(w)->isBusy());
    }

    WindowRig rig;
    MainWindow &w = rig.window;
    ScriptedInteraction &script = rig.script;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    QString calibratedPath;
    QString slowPath
        = writePicture(rig.dir.filePath(QStringLiteral("slow.jpg")), testPicture(640, 480, 9), "JPEG");
};

TEST_F(BackgroundOpen, ShowsItsProgressAndEscCancelsIt)
{
    const State before(w);
    startSlowOpen();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return w.statusBar()->currentMessage().startsWith(QStringLiteral("正在读取 slow.jpg")); },
        30000));
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("42%")));
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("Esc")));

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(pictureOpener(w)->isBusy());
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->is(&Gate::sawCancel); }, 30000));
    gate->release();
    QApplication::processEvents();
    EXPECT_EQ(State(w), before);
    EXPECT_EQ(w.pictureFileName(), calibratedPath);
    EXPECT_TRUE(script.errors.empty());
    EXPECT_EQ(script.saveQuestions, 0);
    // Measuring goes on with the next number.
    rig.click(400, 400);
    EXPECT_EQ(stage(w.session()), before.stage + 1);
}

TEST_F(BackgroundOpen, AFailedOpenShowsItsReasonAndKeepsEverythingButTheName)
{
    const State before(w);
    gate->failure = "JPEG error #53";
    startSlowOpen();
    gate->release();
    finishOpening(w);
    EXPECT_EQ(script.errors, std::vector<std::string>{"JPEG error #53"});
    State after(w);
    EXPECT_EQ(after.fileName, slowPath) << "remembered for the next dialog, as before";
    after.fileName = before.fileName;
    EXPECT_EQ(after, before);
    EXPECT_EQ(script.saveQuestions, 0);
}

TEST_F(BackgroundOpen, TheOldPictureMeasuresAndTheReportTakesTypingWhileItReads)
{
    const qint64 oldPicture = pictureView(w)->picture().cacheKey();
    const int32_t stageBefore = stage(w.session());
    const qsizetype marksBefore = pictureView(w)->marks().size();
    startSlowOpen();

    rig.click(500, 500);
    EXPECT_EQ(stage(w.session()), stageBefore + 1);
    EXPECT_EQ(pictureView(w)->marks().size(), marksBefore + 1);
    reportEdit(w)->setFocus();
    QTest::keyClick(reportEdit(w), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(reportEdit(w), QStringLiteral(" note"));
    EXPECT_TRUE(reportEdit(w)->reportText().contains(QStringLiteral(" note")));
    EXPECT_EQ(pictureView(w)->picture().cacheKey(), oldPicture);
    EXPECT_EQ(w.pictureFileName(), calibratedPath);
    EXPECT_EQ(script.saveQuestions, 0) << "nothing is asked before the new picture was read";

    // Once read, the changed report is asked about, then replaced.
    script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    gate->release();
    finishOpening(w);
    EXPECT_EQ(script.saveQuestions, 1);
    EXPECT_EQ(w.pictureFileName(), slowPath);
    EXPECT_EQ(pictureView(w)->picture().size(), QSize(640, 480));
    EXPECT_EQ(reportLines(w), (std::vector<QString>{QStringLiteral("源图文件："), slowPath}));
    EXPECT_EQ(stage(w.session()), 0);
    EXPECT_TRUE(pictureView(w)->marks().isEmpty());
}

TEST_F(BackgroundOpen, KeepingTheChangedReportKeepsTheOldPicture)
{
    reportEdit(w)->appendLine(QStringLiteral("typed"));
    const State before(w);
    startSlowOpen();
    script.saveChoices.push_back(Interaction::SaveChoice::Cancel);
    gate->release();
    finishOpening(w);
    EXPECT_EQ(script.saveQuestions, 1);
    EXPECT_EQ(State(w), before);
}

TEST_F(BackgroundOpen, ACompletedOpenEndsAsTheSynchronousOneDid)
{
    startSlowOpen();
    script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    gate->release();
    finishOpening(w);
    const SkyPicture direct = loadSkyPicture(slowPath);
    EXPECT_EQ(pictureView(w)->picture(), direct.display);
    EXPECT_EQ(reportLines(w), (std::vector<QString>{QStringLiteral("源图文件："), slowPath}));
    EXPECT_FALSE(reportEdit(w)->isChanged());
    EXPECT_EQ(pictureView(w)->statusTip(), QStringLiteral("点击选择参考星"));
    EXPECT_FALSE(undoStarAction(w)->isEnabled());
    EXPECT_FALSE(w.statusBar()->currentMessage().contains(QStringLiteral("正在读取")));
    // The new picture measures from reference star 1.
    rig.enterStar(kExampleStars[0].x, kExampleStars[0].y, kExampleStars[0].ra, kExampleStars[0].dec);
    EXPECT_EQ(stage(w.session()), 1);
}

TEST_F(BackgroundOpen, ASecondOpenCancelsTheFirst)
{
    startSlowOpen();
    const QString other
        = writePicture(rig.dir.filePath(QStringLiteral("other.bmp")), testPicture(50, 40), "BMP");
    script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.open(other);
    EXPECT_TRUE(gate->is(&Gate::sawCancel) || !pictureOpener(w)->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->is(&Gate::sawCancel); }, 30000));
    EXPECT_EQ(w.pictureFileName(), other);
    EXPECT_EQ(pictureView(w)->picture().size(), QSize(50, 40));
    EXPECT_EQ(reportLines(w), (std::vector<QString>{QStringLiteral("源图文件："), other}));
    EXPECT_TRUE(script.errors.empty());
}

TEST_F(BackgroundOpen, ClosingTheWindowCancelsTheRead)
{
    script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    startSlowOpen();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(pictureOpener(w)->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->is(&Gate::sawCancel); }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(w.pictureFileName(), calibratedPath);
}

// A read that ends while a question is open waits until it was answered.
class AnsweringLate : public ScriptedInteraction
{
public:
    std::function<void()> duringEntry;

    std::optional<ReferenceEntry> askReferenceCoordinates(QWidget *parent,
                                                          const ReferenceRequest &request) override
    {
        if (duringEntry)
            duringEntry();
        return ScriptedInteraction::askReferenceCoordinates(parent, request);
    }
};

TEST(BackgroundOpenWindow, AReadEndingDuringAQuestionWaitsForItsAnswer)
{
    WindowRig rig;
    AnsweringLate script;
    rig.window.setInteraction(&script);
    auto gate = std::make_shared<Gate>();
    pictureOpener(rig.window)->setLoader(gatedLoader(gate));
    const QString first
        = writePicture(rig.dir.filePath(QStringLiteral("first.bmp")), testPicture(300, 200), "BMP");
    script.openAnswers.push_back(first);
    openAction(rig.window)->trigger();
    finishOpening(rig.window);
    const qint64 firstPicture = pictureView(rig.window)->picture().cacheKey();

    const QString slow
        = writePicture(rig.dir.filePath(QStringLiteral("slow.bmp")), testPicture(80, 60), "BMP");
    script.openAnswers.push_back(slow);
    openAction(rig.window)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->is(&Gate::entered); }, 30000));

    bool deliveredDuringQuestion = false;
    bool keptDuringQuestion = false;
    script.duringEntry = [&] {
        // The read ends, and says so, while the question is open.
        QSignalSpy done(pictureOpener(rig.window), &PictureOpener::readDone);
        gate->release();
        deliveredDuringQuestion = done.wait(30000);
        keptDuringQuestion = pictureView(rig.window)->picture().cacheKey() == firstPicture
            && rig.window.pictureFileName() == first && script.saveQuestions == 0;
    };
    script.entries.push_back({kExampleStars[0].ra, kExampleStars[0].dec, true});
    script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.click(10, 10);
    EXPECT_TRUE(deliveredDuringQuestion);
    EXPECT_TRUE(keptDuringQuestion);
    finishOpening(rig.window);
    EXPECT_EQ(rig.window.pictureFileName(), slow);
    EXPECT_EQ(pictureView(rig.window)->picture().size(), QSize(80, 60));
    EXPECT_EQ(stage(rig.window.session()), 0);
    rig.window.setInteraction(&rig.script);
}

TEST(BackgroundOpenWindow, DestroyingTheWindowDuringAReadWaitsForItsThread)
{
    auto gate = std::make_shared<Gate>();
    QTemporaryDir dir;
    const QString slow = writePicture(dir.filePath(QStringLiteral("slow.bmp")), testPicture(80, 60), "BMP");
    {
        MainWindow window;
        ScriptedInteraction script;
        window.setInteraction(&script);
        pictureOpener(window)->setLoader(gatedLoader(gate));
        window.openPictureFile(slow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->is(&Gate::entered); }, 30000));
    }
    EXPECT_TRUE(gate->is(&Gate::sawCancel));
    QApplication::processEvents();
}

} // namespace
