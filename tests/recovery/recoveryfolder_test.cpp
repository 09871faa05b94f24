// The recovery folder: each instance its own file under a lock; only the files of instances that are gone are offered.
#include "recovery/recoveryfolder.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

RecoveryState stateWithText(const QString &text)
{
    RecoveryState state;
    state.reportText = text;
    return state;
}

QStringList paths(const std::vector<std::unique_ptr<OrphanedRecovery>> &orphans)
{
    QStringList list;
    for (const auto &orphan : orphans)
        list << orphan->path();
    return list;
}

TEST(RecoveryFolder, TwoInstancesWriteTwoFilesAndOfferNeither)
{
    QTemporaryDir dir;
    RecoverySlot first(dir.path());
    RecoverySlot second(dir.path());
    ASSERT_TRUE(first.usable());
    ASSERT_TRUE(second.usable());
    EXPECT_NE(first.path(), second.path());
    first.write(stateWithText(QStringLiteral("one")));
    second.write(stateWithText(QStringLiteral("two")));
    EXPECT_EQ(readRecoveryFile(first.path()).reportText, QStringLiteral("one"));
    EXPECT_EQ(readRecoveryFile(second.path()).reportText, QStringLiteral("two"));
    EXPECT_TRUE(takeOrphanedRecoveries(dir.path()).empty());
}

TEST(RecoveryFolder, AFileWithoutItsInstanceIsOfferedAndLockedWhileDecidedOn)
{
    QTemporaryDir dir;
    const QString left = dir.filePath(QStringLiteral("123-abc.recovery"));
    writeRecoveryFile(left, stateWithText(QStringLiteral("left")));
    RecoverySlot running(dir.path());
    running.write(stateWithText(QStringLiteral("running")));
    {
        auto orphans = takeOrphanedRecoveries(dir.path());
        ASSERT_EQ(paths(orphans), QStringList{left});
        EXPECT_EQ(orphans[0]->read().reportText, QStringLiteral("left"));
        // Another instance starting meanwhile does not get it too.
        EXPECT_TRUE(takeOrphanedRecoveries(dir.path()).empty());
    }
    // Put off: offered again.
    auto again = takeOrphanedRecoveries(dir.path());
    ASSERT_EQ(paths(again), QStringList{left});
    again[0]->remove();
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_FALSE(QFile::exists(left + QStringLiteral(".lock")));
    EXPECT_TRUE(QFile::exists(running.path()));
}

class KilledInstance : public testing::TestWithParam<bool>
{
};

// Reaped at once, or still a zombie its parent has not waited for: either
// way it holds nothing, and its file is offered.
TEST_P(KilledInstance, ItsFileIsOffered)
{
    const bool reaped = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The instance: its file and its lock, then an end without any clean-up.
        RecoverySlot slot(folder);
        slot.write(stateWithText(QStringLiteral("killed")));
        const QByteArray path = QFile::encodeName(slot.path()) + '\n';
        (void)!write(pipeEnds[1], path.constData(), size_t(path.size()));
        _exit(0);
    }
    close(pipeEnds[1]);
    char buffer[4096] = {};
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer - 1);
    close(pipeEnds[0]);
    if (reaped) {
        int status = 0;
        waitpid(child, &status, 0);
    } else {
        // Ended, but left unreaped.
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    }
    ASSERT_GT(got, 0);
    const QString path = QFile::decodeName(QByteArray(buffer).trimmed());
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".lock"))) << "the killed instance left its lock";
    auto orphans = takeOrphanedRecoveries(folder);
    if (!reaped)
        waitpid(child, nullptr, 0);
    ASSERT_EQ(paths(orphans), QStringList{path});
    EXPECT_EQ(orphans[0]->read().reportText, QStringLiteral("killed"));
}

INSTANTIATE_TEST_SUITE_P(RecoveryFolder, KilledInstance, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Reaped" : "NotYetReaped");
                         });

TEST(RecoveryFolder, ABadFileIsSetAsideUnderANewName)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("1-x.recovery"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("sidereon-recovery 1\npicture ");
    file.close();
    QFile::copy(bad, bad + QStringLiteral(".bad"));
    auto orphans = takeOrphanedRecoveries(dir.path());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_THROW(orphans[0]->read(), RecoveryFileError);
    const QString aside = orphans[0]->setAside();
    EXPECT_EQ(aside, bad + QStringLiteral(".1.bad"));
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_TRUE(QFile::exists(aside));
    orphans.clear();
    EXPECT_TRUE(takeOrphanedRecoveries(dir.path()).empty());
}

TEST(RecoveryFolder, ASlotRemovesOnlyItsOwnFile)
{
    QTemporaryDir dir;
    RecoverySlot slot(dir.path());
    slot.remove();
    slot.write(stateWithText(QStringLiteral("x")));
    EXPECT_TRUE(QFile::exists(slot.path()));
    slot.remove();
    EXPECT_FALSE(QFile::exists(slot.path()));
    RecoverySlot nowhere(QStringLiteral("/proc/no-such-folder"));
    EXPECT_FALSE(nowhere.usable());
    EXPECT_THROW(nowhere.write(stateWithText(QStringLiteral("x"))), std::runtime_error);
}

} // namespace
