// The recovery file: exact round trip, and every damaged, cut, foreign, newer or unreadable file refused with its reason.
#include "recovery/recoveryfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

RecoveryState sampleState()
{
    RecoveryState state;
    state.reportText
        = QStringLiteral("文件名: /tmp/天空 1.jpg\n参考星1: X: 100  Y: 120\nmy note\r\nend without break");
    state.pictureFile = QStringLiteral("/tmp/天空 1.jpg\nodd name%");
    state.reportFile = QStringLiteral("/tmp/report.txt");
    SessionOperation star;
    star.kind = SessionOperation::Kind::Reference;
    star.x = 100.25;
    star.y = 1.0 / 3;
    star.sky = sph(1.5, -0.25, 1);
    star.recipe = {CalibrationRecipe::Model::Tan, PlatePixel{499.5, 399.5}};
    star.notation = Notation::Precise;
    SessionOperation measurement;
    measurement.x = 7;
    measurement.y = 8.5;
    state.operations = {star, star, star, measurement};
    return state;
}

RecoveryFileError::Reason reasonOf(const QByteArray &bytes)
{
    try {
        decodeRecovery(bytes);
    } catch (const RecoveryFileError &error) {
        return error.reason();
    }
    ADD_FAILURE() << "accepted: " << bytes.left(80).toStdString();
    return RecoveryFileError::Reason::Unreadable;
}

TEST(RecoveryFile, RoundTripsExactly)
{
    const RecoveryState state = sampleState();
    EXPECT_EQ(decodeRecovery(encodeRecovery(state)), state);
    EXPECT_EQ(decodeRecovery(encodeRecovery(RecoveryState())), RecoveryState());
    EXPECT_TRUE(encodeRecovery(state).startsWith("sidereon-recovery 1\n"));
}

TEST(RecoveryFile, WrittenAndReadThroughItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.recovery"));
    writeRecoveryFile(path, sampleState());
    EXPECT_EQ(readRecoveryFile(path), sampleState());
    // Written again in place: only the new state, no temporary left beside it.
    RecoveryState other = sampleState();
    other.reportText = QStringLiteral("x");
    writeRecoveryFile(path, other);
    EXPECT_EQ(readRecoveryFile(path), other);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.recovery")});
}

TEST(RecoveryFile, EveryCutShortFileIsRefusedAsDamaged)
{
    const QByteArray whole = encodeRecovery(sampleState());
    for (qsizetype size = 0; size < whole.size(); ++size) {
        const QByteArray cut = whole.left(size);
        const RecoveryFileError::Reason reason = reasonOf(cut);
        // Before the magic word is whole the file is not known as ours.
        if (size >= qsizetype(sizeof "sidereon-recovery")) {
            EXPECT_EQ(reason, RecoveryFileError::Reason::Corrupt) << size;
        }
    }
}

TEST(RecoveryFile, AChangedByteIsRefused)
{
    const QByteArray whole = encodeRecovery(sampleState());
    for (qsizetype at = 20; at < whole.size() - 12; at += 7) {
        QByteArray changed = whole;
        changed[at] = char(changed[at] ^ 0x04);
        EXPECT_EQ(reasonOf(changed), RecoveryFileError::Reason::Corrupt) << at;
    }
    EXPECT_EQ(reasonOf(whole + "more\n"), RecoveryFileError::Reason::Corrupt);
}

TEST(RecoveryFile, ANewerFormatIsToldApart)
{
    QByteArray newer = encodeRecovery(sampleState());
    newer.replace("sidereon-recovery 1\n", "sidereon-recovery 2\n");
    EXPECT_EQ(reasonOf(newer), RecoveryFileError::Reason::Newer);
    EXPECT_EQ(reasonOf("sidereon-recovery 17\nwhatever it holds"), RecoveryFileError::Reason::Newer);
}

TEST(RecoveryFile, AForeignFileIsToldApart)
{
    EXPECT_EQ(reasonOf(""), RecoveryFileError::Reason::Foreign);
    EXPECT_EQ(reasonOf("\x89PNG\r\n\x1a\n"), RecoveryFileError::Reason::Foreign);
    EXPECT_EQ(reasonOf("sidereon-recovery x\n"), RecoveryFileError::Reason::Corrupt);
}

TEST(RecoveryFile, AnUnreadableFileIsToldApart)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.recovery"));
    const QString folder = dir.filePath(QStringLiteral("folder.recovery"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &path : {missing, folder}) {
        try {
            readRecoveryFile(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const RecoveryFileError &error) {
            EXPECT_EQ(error.reason(), RecoveryFileError::Reason::Unreadable) << path.toStdString();
        }
    }
}

TEST(RecoveryFile, AFolderThatCannotBeWrittenThrows)
{
    QTemporaryDir dir;
    EXPECT_THROW(writeRecoveryFile(dir.filePath(QStringLiteral("no/such/folder/a.recovery")), sampleState()),
                 std::runtime_error);
}

} // namespace
