// The window's recovery copy: written after a change, removed on save and discard, restored with its picture present, moved or gone, bad files set aside, two windows apart.
#include "recovery/recoveryfolder.h"

#include "windowrig.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The recovery files (not the locks, not the set-aside ones) in `folder`.
QStringList recoveryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.recovery")}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Waits out the keeper's delay.
void settle()
{
    QTest::qWait(800);
}

// A window that measured and was then "killed": its recovery file, copied
// where no lock guards it, is all that is left of it.
struct Crashed
{
    QString picture;
    QString reportText;
    std::vector<SessionMark> marks;
    // The line the window gave to the measurement at (640, 480) after the crash point.
    QString nextLine;
};

// The picture is written into `pictureFolder`, which outlives the window.
Crashed crashInto(const QString &folder, const QString &pictureFolder, Notation notation = Notation::Designed)
{
    Crashed crashed;
    QTemporaryDir own;
    WindowRig rig;
    windowAction(rig.window, "preciseAction")->setChecked(notation == Notation::Precise);
    rig.window.startRecovery(own.path());
    crashed.picture = writePicture(QDir(pictureFolder).filePath(QStringLiteral("sky.jpg")),
                                   testPicture(1000, 800), "JPEG");
    rig.open(crashed.picture);
    for (const ExampleStar &star : kExampleStars)
        rig.enterStar(star.x, star.y, star.ra, star.dec);
    rig.click(500, 400);
    rig.click(880, 200);
    windowAction(rig.window, "undoMeasurementAction")->trigger();
    rig.click(10, 20);
    // The user's own typing is part of it.
    reportEdit(rig.window)->moveCursor(QTextCursor::End);
    QTest::keyClicks(reportEdit(rig.window), QStringLiteral("seeing 2\""));
    settle();
    const QStringList files = recoveryFiles(own.path());
    EXPECT_EQ(files.size(), 1);
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(
        QFile::copy(own.filePath(files.value(0)), QDir(folder).filePath(QStringLiteral("9-dead.recovery"))));
    crashed.reportText = reportEdit(rig.window)->reportText();
    crashed.marks = rig.window.session().marks();
    rig.click(640, 480);
    crashed.nextLine = reportLines(rig.window).back();
    // The rig's window ends without asking.
    reportEdit(rig.window)->setUnchanged();
    return crashed;
}

TEST(WindowRecovery, WrittenShortlyAfterAChangeAndRemovedOnSave)
{
    QTemporaryDir folder;
    WindowRig rig;
    rig.window.startRecovery(folder.path());
    rig.openCalibrated();
    settle();
    QStringList files = recoveryFiles(folder.path());
    ASSERT_EQ(files.size(), 1);
    const QString path = folder.filePath(files[0]);
    EXPECT_EQ(readRecoveryFile(path).reportText, reportEdit(rig.window)->reportText());
    EXPECT_EQ(readRecoveryFile(path).operations.size(), 3u);

    rig.click(500, 400);
    settle();
    const RecoveryState state = readRecoveryFile(path);
    EXPECT_EQ(state.reportText, reportEdit(rig.window)->reportText());
    EXPECT_EQ(state.operations, rig.window.session().operations());
    EXPECT_EQ(state.pictureFile, rig.window.pictureFileName());

    rig.script.saveAnswers.push_back(rig.dir.filePath(QStringLiteral("saved.txt")));
    saveAction(rig.window)->trigger();
    EXPECT_FALSE(QFile::exists(path)) << "removed at once on saving";
    // Typing makes it unsaved again: a new copy, with the report's file name.
    QTest::keyClicks(reportEdit(rig.window), QStringLiteral("x"));
    settle();
    EXPECT_EQ(readRecoveryFile(path).reportFile, rig.dir.filePath(QStringLiteral("saved.txt")));
    reportEdit(rig.window)->setUnchanged();
    settle();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(WindowRecovery, RemovedWhenDiscardedAndKeptByAnEndWithChanges)
{
    QTemporaryDir folder;
    {
        WindowRig rig;
        rig.window.startRecovery(folder.path());
        rig.openCalibrated();
        settle();
        ASSERT_EQ(recoveryFiles(folder.path()).size(), 1);
        rig.script.saveChoices.push_back(Interaction::SaveChoice::Discard);
        rig.open(writePicture(rig.dir.filePath(QStringLiteral("other.jpg")), testPicture(300, 200), "JPEG"));
        EXPECT_TRUE(recoveryFiles(folder.path()).isEmpty());
        settle();
        EXPECT_TRUE(recoveryFiles(folder.path()).isEmpty());
        // Discarded on closing: nothing stays after the end.
        QTest::keyClicks(reportEdit(rig.window), QStringLiteral("x"));
        settle();
        ASSERT_EQ(recoveryFiles(folder.path()).size(), 1);
        rig.script.saveChoices.push_back(Interaction::SaveChoice::Discard);
        rig.window.close();
        EXPECT_TRUE(recoveryFiles(folder.path()).isEmpty());
    }
    EXPECT_TRUE(recoveryFiles(folder.path()).isEmpty());
    {
        // An end with changes nobody was asked about (the rig's): the copy stays, written at once.
        WindowRig rig;
        rig.window.startRecovery(folder.path());
        rig.openCalibrated();
    }
    EXPECT_EQ(recoveryFiles(folder.path()).size(), 1);
}

TEST(WindowRecovery, RestoredWithItsPictureContinuesTheNumbering)
{
    for (const Notation notation : {Notation::Designed, Notation::Precise}) {
        QTemporaryDir folder;
        QTemporaryDir pictures;
        const Crashed crashed = crashInto(folder.path(), pictures.path(), notation);
        WindowRig rig;
        rig.script.restoreChoices.push_back(Interaction::RecoveryChoice::Restore);
        rig.window.startRecovery(folder.path());
        ASSERT_EQ(rig.script.restoreQuestions.size(), 1u);
        EXPECT_TRUE(rig.script.restoreQuestions[0].contains(crashed.picture));
        EXPECT_EQ(reportEdit(rig.window)->reportText(), crashed.reportText);
        EXPECT_TRUE(reportEdit(rig.window)->isChanged());
        EXPECT_EQ(rig.window.session().marks(), crashed.marks);
        EXPECT_EQ(rig.window.pictureFileName(), crashed.picture);
        EXPECT_FALSE(pictureView(rig.window)->picture().isNull());
        // The old file went; this window's own copy took its place.
        const QStringList files = recoveryFiles(folder.path());
        ASSERT_EQ(files.size(), 1);
        EXPECT_NE(files[0], QStringLiteral("9-dead.recovery"));
        EXPECT_EQ(readRecoveryFile(folder.filePath(files[0])).reportText, crashed.reportText);
        rig.click(640, 480);
        EXPECT_EQ(reportLines(rig.window).back(), crashed.nextLine);
        reportEdit(rig.window)->setUnchanged();
    }
}

TEST(WindowRecovery, AMovedPictureIsAskedForAndAGoneOneLeftOut)
{
    for (const bool moved : {true, false}) {
        QTemporaryDir folder;
        QTemporaryDir pictures;
        const Crashed crashed = crashInto(folder.path(), pictures.path());
        QTemporaryDir elsewhere;
        const QString newPlace = elsewhere.filePath(QStringLiteral("sky.jpg"));
        ASSERT_TRUE(QFile::rename(crashed.picture, newPlace));
        WindowRig rig;
        rig.script.restoreChoices.push_back(Interaction::RecoveryChoice::Restore);
        if (moved)
            rig.script.openAnswers.push_back(newPlace);
        else
            rig.script.openAnswers.push_back(std::nullopt);
        rig.window.startRecovery(folder.path());
        ASSERT_EQ(rig.script.messages.size(), 1u);
        EXPECT_TRUE(rig.script.messages[0].text.contains(crashed.picture));
        EXPECT_EQ(reportEdit(rig.window)->reportText(), crashed.reportText);
        EXPECT_EQ(rig.window.session().marks(), crashed.marks);
        EXPECT_TRUE(rig.window.session().isCalibrated());
        EXPECT_EQ(pictureView(rig.window)->picture().isNull(), !moved);
        EXPECT_EQ(rig.window.pictureFileName(), moved ? newPlace : crashed.picture);
        if (moved) {
            rig.click(640, 480);
            EXPECT_EQ(reportLines(rig.window).back(), crashed.nextLine);
        }
        reportEdit(rig.window)->setUnchanged();
    }
}

TEST(WindowRecovery, DiscardedAndPutOff)
{
    QTemporaryDir folder;
    QTemporaryDir pictures;
    crashInto(folder.path(), pictures.path());
    {
        WindowRig rig;
        rig.script.restoreChoices.push_back(Interaction::RecoveryChoice::Later);
        rig.window.startRecovery(folder.path());
        EXPECT_EQ(reportLines(rig.window).size(), 0u);
    }
    EXPECT_EQ(recoveryFiles(folder.path()), QStringList{QStringLiteral("9-dead.recovery")});
    WindowRig rig;
    rig.script.restoreChoices.push_back(Interaction::RecoveryChoice::Discard);
    rig.window.startRecovery(folder.path());
    EXPECT_TRUE(recoveryFiles(folder.path()).isEmpty());
}

TEST(WindowRecovery, BadFilesAreToldAndSetAside)
{
    QTemporaryDir folder;
    QTemporaryDir pictures;
    crashInto(folder.path(), pictures.path());
    const QString good = folder.filePath(QStringLiteral("9-dead.recovery"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const auto put = [&](const char *name, const QByteArray &bytes) {
        QFile out(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    put("1-truncated.recovery", whole.left(whole.size() / 2));
    QByteArray newer = whole;
    newer.replace("sidereon-recovery 1\n", "sidereon-recovery 7\n");
    put("2-newer.recovery", newer);
    put("3-foreign.recovery", "GIF89a");
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("4-unreadable.recovery"))));
    QFile::remove(good);

    WindowRig rig;
    rig.window.startRecovery(folder.path());
    EXPECT_TRUE(rig.script.restoreQuestions.empty());
    ASSERT_EQ(rig.script.messages.size(), 4u);
    QString all;
    for (const auto &message : rig.script.messages)
        all += message.text + QLatin1Char('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("不完整或已损坏"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("较新版本"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("不是本程序的恢复文件"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("无法读取"))) << all.toStdString();
    EXPECT_TRUE(recoveryFiles(folder.path()).isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.bad")}, QDir::AllEntries).size(), 4);
    EXPECT_TRUE(rig.script.errors.empty());
}

TEST(WindowRecovery, TwoWindowsKeepTheirOwnFilesAndDoNotOfferEachOthers)
{
    QTemporaryDir folder;
    WindowRig first;
    first.window.startRecovery(folder.path());
    first.openCalibrated();
    settle();
    WindowRig second;
    second.window.startRecovery(folder.path());
    EXPECT_TRUE(second.script.restoreQuestions.empty()) << "a running window's copy is not offered";
    second.openCalibrated(QStringLiteral("other.jpg"));
    second.click(1, 2);
    settle();
    const QStringList files = recoveryFiles(folder.path());
    ASSERT_EQ(files.size(), 2);
    QStringList texts;
    for (const QString &name : files)
        texts << readRecoveryFile(folder.filePath(name)).reportText;
    EXPECT_TRUE(texts.contains(reportEdit(first.window)->reportText()));
    EXPECT_TRUE(texts.contains(reportEdit(second.window)->reportText()));
    first.window.setInteraction(&first.script);
    reportEdit(first.window)->setUnchanged();
    reportEdit(second.window)->setUnchanged();
}

} // namespace
