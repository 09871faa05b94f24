// writeReportFile: the bytes written, and failures that leave the file system as it was.
#include "report/reporterror.h"
#include "report/reportwriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Names in dir, so a test can see that no temporary was left behind.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

std::string errorOf(const QString &path, const QString &text)
{
    try {
        writeReportFile(path, text);
    } catch (const ReportError &e) {
        return e.what();
    }
    return "<no error>";
}

const QByteArray sourceLabelGbk("\xD4\xB4\xCD\xBC\xCE\xC4\xBC\xFE\xA3\xBA");
const QByteArray referenceLabelGbk("\xB2\xCE\xBF\xBC\xD0\xC7");
const QByteArray measurementLabelGbk("\xB2\xE2\xC1\xBF\xD0\xC7");

class ReportFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString pathOf(const QString &name) const { return dir.filePath(name); }
};

TEST_F(ReportFile, HeaderAfterLoad)
{
    const QString path = pathOf("m42.txt");
    writeReportFile(path, QString::fromUtf8("源图文件：\n/data/plates/m42.jpg\n"));
    EXPECT_EQ(readAll(path), sourceLabelGbk + "\r\n/data/plates/m42.jpg\r\n");
}

TEST_F(ReportFile, EightLineReport)
{
    const QString memo = QString::fromUtf8("源图文件：\n"
                                           "/data/plates/m42.jpg\n"
                                           "参考星1: X: 100  Y: 120   RA:06h00m57s    DEC:+20d09'19\"\n"
                                           "参考星2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\"\n"
                                           "参考星3: X: 450  Y: 720   RA:06h00m07s    DEC:+19d49'20\"\n"
                                           "det: 0.000041 dis2tan: 0.000556\n"
                                           "测量星 1: X: 500  Y: 400   RA:06h00m10s    DEC:+20d00'00\"\n"
                                           "测量星 2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\"\n");
    const QByteArray expected = sourceLabelGbk
        + "\r\n"
          "/data/plates/m42.jpg\r\n"
        + referenceLabelGbk + "1: X: 100  Y: 120   RA:06h00m57s    DEC:+20d09'19\"\r\n" + referenceLabelGbk
        + "2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\"\r\n" + referenceLabelGbk
        + "3: X: 450  Y: 720   RA:06h00m07s    DEC:+19d49'20\"\r\n"
          "det: 0.000041 dis2tan: 0.000556\r\n"
        + measurementLabelGbk + " 1: X: 500  Y: 400   RA:06h00m10s    DEC:+20d00'00\"\r\n"
        + measurementLabelGbk + " 2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\"\r\n";
    const QString path = pathOf("report.txt");
    writeReportFile(path, memo);
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.count("\r\n"), 8);
    EXPECT_EQ(bytes.count('\n'), 8);
    EXPECT_EQ(bytes.count('\r'), 8);
}

TEST_F(ReportFile, EmptyMemoGivesEmptyFile)
{
    const QString path = pathOf(".txt");
    writeReportFile(path, QString());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(ReportFile, TextWithoutFinalLineBreak)
{
    const QString path = pathOf("typed.txt");
    writeReportFile(path, QString::fromUtf8("源图文件：\nnote"));
    EXPECT_EQ(readAll(path), sourceLabelGbk + "\r\nnote");
}

TEST_F(ReportFile, UnrepresentableCharactersBecomeQuestionMarks)
{
    const QString path = pathOf("odd.txt");
    writeReportFile(path, QString::fromUtf8("/plates/ก😀.jpg €\n"));
    EXPECT_EQ(readAll(path), QByteArray("/plates/??.jpg \x80\r\n"));
}

TEST_F(ReportFile, NonAsciiPath)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8("星图")));
    const QString path = pathOf(QString::fromUtf8("星图/报告 1.txt"));
    writeReportFile(path, QString::fromUtf8("星\n"));
    EXPECT_EQ(readAll(path), QByteArray("\xD0\xC7\r\n"));
    EXPECT_EQ(entriesOf(dir.filePath(QString::fromUtf8("星图"))),
              QStringList{QString::fromUtf8("报告 1.txt")});
}

TEST_F(ReportFile, ReplacesExistingFileWithoutRemnant)
{
    const QString path = pathOf("old.txt");
    writeFile(path, QByteArray(4096, 'x'));
    writeReportFile(path, QString::fromUtf8("new\n"));
    EXPECT_EQ(readAll(path), QByteArray("new\r\n"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"old.txt"});
}

TEST_F(ReportFile, NewFileIsReadableByOthersAsUmaskAllows)
{
    const QString path = pathOf("mode.txt");
    const mode_t mask = ::umask(022);
    writeReportFile(path, QString::fromUtf8("x"));
    ::umask(mask);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Failures: the error's text, and the file system as it was.

TEST_F(ReportFile, MissingFolder)
{
    const QString path = pathOf("no/such/folder/r.txt");
    EXPECT_EQ(errorOf(path, "x"), "Cannot create file " + path.toStdString());
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

TEST_F(ReportFile, PathIsAFolder)
{
    const QString path = pathOf("folder.txt");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.txt"));
    writeFile(pathOf("folder.txt/inside"), "keep");
    EXPECT_EQ(errorOf(path, "x"), "Cannot create file " + path.toStdString());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(readAll(pathOf("folder.txt/inside")), QByteArray("keep"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"folder.txt"});
}

TEST_F(ReportFile, NameTooLong)
{
    const QString path = pathOf(QString(300, QLatin1Char('n')) + ".txt");
    EXPECT_EQ(errorOf(path, "x"), "Cannot create file " + path.toStdString());
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

TEST_F(ReportFile, EmptyName)
{
    EXPECT_EQ(errorOf(QString(), "x"), "Cannot create file ");
}

TEST(ReportFileSystem, FolderWhereNothingCanBeCreated)
{
    const QString path = "/proc/sidereon-report.txt";
    EXPECT_EQ(errorOf(path, "x"), "Cannot create file /proc/sidereon-report.txt");
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A short write in the middle of the text.
class ShortSink : public QIODevice
{
public:
    explicit ShortSink(qint64 room, qint64 failValue)
        : room(room)
        , failValue(failValue)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray taken;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (room == 0)
            return failValue;
        const qint64 n = std::min(len, room);
        taken.append(data, n);
        room -= n;
        return n;
    }

private:
    qint64 room;
    qint64 failValue;
};

TEST(ReportWriteStep, ShortWriteThenErrorIsStreamWriteError)
{
    ShortSink sink(3, -1);
    try {
        writeReportBytes(sink, "abcdef");
        FAIL() << "no error";
    } catch (const ReportError &e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(sink.taken, QByteArray("abc"));
}

TEST(ReportWriteStep, NothingAcceptedIsStreamWriteError)
{
    ShortSink sink(0, 0);
    EXPECT_THROW(writeReportBytes(sink, "a"), ReportError);
}

TEST(ReportWriteStep, PartialWritesAreContinued)
{
    class Trickle : public QIODevice
    {
    public:
        Trickle() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
        QByteArray taken;

    protected:
        qint64 readData(char *, qint64) override { return -1; }
        qint64 writeData(const char *data, qint64 len) override
        {
            taken.append(data, std::min<qint64>(len, 2));
            return std::min<qint64>(len, 2);
        }
    } sink;
    writeReportBytes(sink, "abcdefg");
    EXPECT_EQ(sink.taken, QByteArray("abcdefg"));
}

// A small tmpfs of our own: as root this gives a really full disk and a
// really read-only file system, where permission bits would stop nothing.
class SmallDisk : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString mountPoint;
    bool mounted = false;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mountPoint = dir.filePath("disk");
        ASSERT_TRUE(QDir(dir.path()).mkdir("disk"));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); needs root with CAP_SYS_ADMIN";
        }
        mounted = true;
    }

    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }

    QString pathOf(const QString &name) const { return mountPoint + "/" + name; }

    void makeReadOnly()
    {
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(mountPoint).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                          nullptr),
                  0)
            << std::strerror(errno);
    }
};

TEST_F(SmallDisk, FullDiskKeepsOldFile)
{
    const QString path = pathOf("report.txt");
    const QByteArray old("old report\r\n");
    writeFile(path, old);
    const QString memo = QString(200 * 1024, QLatin1Char('m'));
    EXPECT_EQ(errorOf(path, memo), "Stream write error");
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(entriesOf(mountPoint), QStringList{"report.txt"});
}

TEST_F(SmallDisk, FullDiskWithoutOldFileLeavesNothing)
{
    const QString path = pathOf("report.txt");
    EXPECT_EQ(errorOf(path, QString(200 * 1024, QLatin1Char('m'))), "Stream write error");
    EXPECT_TRUE(entriesOf(mountPoint).isEmpty());
}

TEST_F(SmallDisk, FitsExactlyWhatIsLeft)
{
    // Sanity check of the disk itself: a report that fits is written.
    const QString path = pathOf("report.txt");
    writeReportFile(path, QString(16 * 1024, QLatin1Char('m')));
    EXPECT_EQ(QFileInfo(path).size(), 16 * 1024);
}

TEST_F(SmallDisk, ReadOnlyKeepsOldFile)
{
    const QString path = pathOf("report.txt");
    const QByteArray old("old report\r\n");
    writeFile(path, old);
    makeReadOnly();
    EXPECT_EQ(errorOf(path, "new\n"), "Cannot create file " + path.toStdString());
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(entriesOf(mountPoint), QStringList{"report.txt"});
}

TEST_F(SmallDisk, ReadOnlyNewFile)
{
    makeReadOnly();
    const QString path = pathOf("report.txt");
    EXPECT_EQ(errorOf(path, "new\n"), "Cannot create file " + path.toStdString());
    EXPECT_TRUE(entriesOf(mountPoint).isEmpty());
}

} // namespace
