// The main window keeps the user's work: unsaved reports are asked about
// before they are replaced or closed, and pictures come in by the command
// line and by drops as they do through the Open action.
#include "windowrig.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QTextCursor>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Choice = Interaction::SaveChoice;

// Gives an empty array for a file that can't be opened as well as for an empty one, so a check for
// content also proves that the file was written.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test a fresh window with scripted dialogs. A test queues its answers in script before
// the step that brings up the dialog, then reads the recorded questions, errors and save calls.
class Session : public ::testing::Test
{
protected:
    QString picture(const QString &name, int width = 60, int height = 40)
    {
        return writePicture(rig.dir.filePath(name), testPicture(width, height), "BMP");
    }
    // A report the program has added to since the picture was opened.
    void changeReport()
    {
        // The three reference stars add lines to the report, which makes it changed. A failed
        // ASSERT leaves only this helper; the calling test runs on.
        rig.openCalibrated();
        ASSERT_TRUE(reportEdit(w)->isChanged());
    }
    // Closes the window the way its close box does; true when it closed.
    bool closeWindow()
    {
        // The window may refuse the close event after a Cancel or a failed save, so what counts is
        // whether it is still visible.
        w.close();
        QApplication::processEvents();
        return !w.isVisible();
    }

    // Must stay ahead of the two references below, which bind to its members.
    WindowRig rig;
    MainWindow &w = rig.window;
    ScriptedInteraction &script = rig.script;
};

// No save choice is queued here: neither the second picture nor the close may reach the question.
TEST_F(Session, AnUnchangedReportIsNeverAskedAbout)
{
    rig.open(picture(QStringLiteral("a.bmp")));
    EXPECT_FALSE(reportEdit(w)->isChanged());
    rig.open(picture(QStringLiteral("b.bmp")));
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(script.saveQuestions, 0);
}

TEST_F(Session, ClosingAChangedReport)
{
    struct Case
    {
        const char *name;
        Choice choice;
        // For Save: the save dialog's answer (nullopt: cancelled).
        std::optional<QString> saveTo;
        bool closes;
    };
    const QString target = rig.dir.filePath(QStringLiteral("kept.txt"));
    // The folders in between don't exist, so creating the file fails whatever rights the test runs
    // with.
    const QString unwritable = rig.dir.filePath(QStringLiteral("no/such/folder/r.txt"));
    // The order matters: the report must still be changed when each case starts, so the one save
    // that succeeds comes last.
    const Case cases[] = {
        {"Discard", Choice::Discard, std::nullopt, true},
        {"Cancel", Choice::Cancel, std::nullopt, false},
        {"SaveCancelled", Choice::Save, std::nullopt, false},
        {"SaveFails", Choice::Save, unwritable, false},
        {"Save", Choice::Save, target, true},
    };
    // Changed once for all five cases. Discard closes the window but leaves the report as it is,
    // so the next case is asked again.
    changeReport();
    const QString report = reportEdit(w)->reportText();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that closed the window has hidden it; without this the next one would start from
        // a window already closed.
        w.show();
        script.saveChoices.push_back(c.choice);
        if (c.choice == Choice::Save)
            script.saveAnswers.push_back(c.saveTo);
        // Cleared so that the comparison below sees this case's errors alone.
        script.errors.clear();
        EXPECT_EQ(closeWindow(), c.closes);
        EXPECT_EQ(reportEdit(w)->reportText(), report);
        // An empty optional never equals a string, so this holds for SaveFails only.
        if (c.saveTo == unwritable)
            EXPECT_EQ(script.errors,
                      std::vector<std::string>{"Cannot create file " + unwritable.toStdString()});
    }
    EXPECT_FALSE(fileBytes(target).isEmpty());
    // One question for each case: a cancelled or failed save doesn't ask a second time.
    EXPECT_EQ(script.saveQuestions, 5);
}

TEST_F(Session, TypingChangesTheReportAndSavingMakesItUnchanged)
{
    rig.open(picture(QStringLiteral("a.bmp")));
    reportEdit(w)->setFocus();
    reportEdit(w)->moveCursor(QTextCursor::End);
    QTest::keyClicks(reportEdit(w), QStringLiteral("note"));
    EXPECT_TRUE(reportEdit(w)->isChanged());
    script.saveAnswers.push_back(rig.dir.filePath(QStringLiteral("a.txt")));
    saveAction(w)->trigger();
    EXPECT_FALSE(reportEdit(w)->isChanged());
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(script.saveQuestions, 0);
}

TEST_F(Session, ExitAsksLikeTheCloseBox)
{
    changeReport();
    script.saveChoices.push_back(Choice::Cancel);
    exitAction(w)->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(script.saveQuestions, 1);
}

// The file is read first and the question comes after, so a file that can't be read never costs
// the user a decision about the report.
TEST_F(Session, OpeningOverAChangedReportAsksOnlyOnceThePictureIsRead)
{
    changeReport();
    const QString first = w.pictureFileName();
    const QString report = reportEdit(w)->reportText();
    // The cache key tells whether it is the very same image, not one with equal pixels loaded
    // again.
    const qint64 pictureKey = pictureView(w)->picture().cacheKey();

    // A bad file gives its error box and nothing else.
    const QString broken = rig.dir.filePath(QStringLiteral("broken.bmp"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A hundred x bytes lack the BM a bitmap starts with, so the reader turns the file down at
    // once.
    file.write(QByteArray(100, 'x'));
    // Closing writes out the buffered bytes before the window reads the file.
    file.close();
    rig.open(broken);
    EXPECT_EQ(script.saveQuestions, 0);
    EXPECT_EQ(script.errors, std::vector<std::string>{"Bitmap image is not valid"});

    // Cancel keeps the picture, the report, the calibration and the name.
    const QString second = picture(QStringLiteral("second.bmp"));
    script.saveChoices.push_back(Choice::Cancel);
    rig.open(second);
    EXPECT_EQ(script.saveQuestions, 1);
    EXPECT_EQ(reportEdit(w)->reportText(), report);
    EXPECT_EQ(pictureView(w)->picture().cacheKey(), pictureKey);
    EXPECT_TRUE(w.session().isCalibrated());
    EXPECT_EQ(w.pictureFileName(), broken) << "a failed load is remembered, a cancelled one not";

    // Save writes the old report under the old picture's name, then opens.
    script.saveChoices.push_back(Choice::Save);
    script.saveAnswers.push_back(rig.dir.filePath(QStringLiteral("sky.txt")));
    rig.open(second);
    ASSERT_EQ(script.saveCalls.size(), 1u);
    // The proposed name follows the remembered one, and that is broken.bmp from the failed load
    // although the first picture is still shown.
    EXPECT_EQ(script.saveCalls[0].name, rig.dir.filePath(QStringLiteral("broken.txt")));
    // D4 B4 is the first character of the report's header line in GBK.
    EXPECT_TRUE(fileBytes(rig.dir.filePath(QStringLiteral("sky.txt"))).startsWith("\xd4\xb4"));
    EXPECT_EQ(w.pictureFileName(), second);
    // Just the header and the new path: the old reference lines are gone.
    EXPECT_EQ(reportLines(w).size(), 2u);
    EXPECT_FALSE(w.session().isCalibrated());
    EXPECT_FALSE(reportEdit(w)->isChanged());
    EXPECT_NE(first, second);
}

TEST_F(Session, ShortcutsForSaveAsExitAndAbout)
{
    EXPECT_EQ(saveAsAction(w)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(exitAction(w)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(aboutAction(w)->shortcut(), QKeySequence(Qt::Key_F1));

    // Answering with a cancel lets the test count the dialog without writing a file.
    script.saveAnswers.push_back(std::nullopt);
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(script.saveCalls.size(), 1u);

    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_EQ(script.aboutBoxes.size(), 1u);
    const QString about = script.aboutBoxes[0].text;
    for (const char *part : {"sidereon 1.1.0", "GNU General Public License", "Qt 6.", "libjpeg-turbo 2."})
        EXPECT_TRUE(about.contains(QString::fromLatin1(part))) << part << " in " << about.toStdString();

    // Nothing has changed the report, so Ctrl+Q closes without a question and needs no queued
    // choice.
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Session, AFileNamedAtStartOpensWithItsFullPath)
{
    const QString path = picture(QStringLiteral("start.bmp"));
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process. It is put back only after the load has
    // ended, so the relative name holds until then.
    QDir::setCurrent(rig.dir.path());
    w.openPictureFile(QStringLiteral("start.bmp"));
    finishOpening(w);
    QDir::setCurrent(previous);
    EXPECT_EQ(reportLines(w), (std::vector<QString>{QStringLiteral("源图文件："), path}));
    EXPECT_EQ(pictureView(w)->picture().size(), QSize(60, 40));

    w.openPictureFile(rig.dir.filePath(QStringLiteral("missing.jpg")));
    finishOpening(w);
    EXPECT_EQ(script.errors,
              std::vector<std::string>{"Cannot open file "
                                       + rig.dir.filePath(QStringLiteral("missing.jpg")).toStdString()});
    EXPECT_TRUE(w.isVisible());
}

// Drags as the window system delivers them: enter, then drop, on a widget.
bool drop(QWidget *target, QMimeData *data, QPoint at = QPoint(5, 5))
{
    // An enter event that isn't accepted ends the drag, so no drop is sent and the result is
    // false. The caller keeps the data, which must outlive both events.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
    // Opening runs on after the drop event returns; waiting here lets callers check the report
    // straight away.
    finishOpening(*target->window());
    return dropEvent.isAccepted();
}

TEST_F(Session, AFileDroppedOnThePictureOrTheReportOpens)
{
    // Drag events of a scroll area go to its viewport, so the viewports are the targets.
    for (QWidget *target : {static_cast<QWidget *>(pictureView(w)->viewport()),
                            static_cast<QWidget *>(reportEdit(w)->viewport())}) {
        // The remainder is 0 to 6, which makes the picture 30 to 36 pixels wide. The second round
        // writes the same file name again.
        const QString path = picture(QStringLiteral("dropped.bmp"), 30 + target->width() % 7, 20);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(drop(target, &data));
        EXPECT_EQ(reportLines(w), (std::vector<QString>{QStringLiteral("源图文件："), path}));
        // A text edit left to itself would insert the URL as text.
        EXPECT_FALSE(reportEdit(w)->reportText().contains(QStringLiteral("file://")));
    }
}

TEST_F(Session, ADroppedFileGoesThroughTheUnsavedQuestion)
{
    changeReport();
    const QString report = reportEdit(w)->reportText();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture(QStringLiteral("dropped.bmp")))});
    script.saveChoices.push_back(Choice::Cancel);
    drop(reportEdit(w)->viewport(), &data);
    EXPECT_EQ(script.saveQuestions, 1);
    EXPECT_EQ(reportEdit(w)->reportText(), report);
}

// Text without a URL must take the edit's own path and leave the picture alone.
TEST_F(Session, TextDroppedOnTheReportIsInserted)
{
    rig.open(picture(QStringLiteral("a.bmp")));
    QMimeData data;
    data.setText(QStringLiteral("dropped words"));
    EXPECT_TRUE(drop(reportEdit(w)->viewport(), &data));
    EXPECT_TRUE(reportEdit(w)->reportText().contains(QStringLiteral("dropped words")));
    EXPECT_EQ(w.pictureFileName(), rig.dir.filePath(QStringLiteral("a.bmp")));
}

} // namespace
