// Drives the real window through random measuring for the kill -9 trials, and checks the copy a killed run left.
//
//   recovery_trial drive FOLDER LOG SEED   measures, undoes and types at random until killed;
//                                          LOG gets "<ms since epoch> <report as hex>" per state shown
//   recovery_trial check FOLDER LOG KILLMS restores FOLDER's copy in a fresh window and prints
//                                          "ok LAG" (the state restored was shown LAG ms before the
//                                          kill) or "lost …" when it is older than a second
#include "app/mainwindow.h"
#include "recovery/recoveryfolder.h"
#include "widgets/reportedit.h"

#include "app/windowrig.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void logState(int fd, const MainWindow &window)
{
    const QByteArray line = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' '
        + reportEdit(window)->reportText().toUtf8().toHex() + '\n';
    // One write: a kill leaves whole lines or a cut last one, never a mix.
    (void)!write(fd, line.constData(), size_t(line.size()));
}

int drive(const QString &folder, const char *log, quint32 seed)
{
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return 2;
    QRandomGenerator random(seed);
    WindowRig rig;
    rig.window.startRecovery(folder);
    rig.openCalibrated();
    logState(fd, rig.window);
    for (;;) {
        const int what = int(random.bounded(100));
        if (what < 70) {
            rig.click(int(random.bounded(1000)), int(random.bounded(800)));
        } else if (what < 85) {
            windowAction(rig.window, "undoMeasurementAction")->trigger();
        } else {
            reportEdit(rig.window)->moveCursor(QTextCursor::End);
            QTest::keyClicks(reportEdit(rig.window), QStringLiteral("n"));
        }
        QApplication::processEvents();
        logState(fd, rig.window);
        QTest::qWait(int(random.bounded(250)));
    }
}

struct Shown
{
    qint64 ms;
    QString text;
};

int check(const QString &folder, const char *log, qint64 killMs)
{
    std::vector<Shown> states;
    QFile file(QString::fromLocal8Bit(log));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A line cut by the kill has no end; the state it tells was shown all the same.
        if (parts.size() != 2 || parts[1].size() % 2 != 0)
            continue;
        states.push_back({parts[0].toLongLong(), QString::fromUtf8(QByteArray::fromHex(parts[1]))});
    }
    // The states still owed: the last one shown a second before the kill, and all after it.
    std::size_t owed = 0;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].ms <= killMs - 1000)
            owed = i;
    const bool anyOwed = !states.empty() && states.front().ms <= killMs - 1000;

    const QStringList files = QDir(folder).entryList({QStringLiteral("*.recovery")}, QDir::Files);
    if (files.isEmpty()) {
        std::printf(anyOwed ? "lost: no recovery copy\n"
                            : "ok none (killed within a second of the first change)\n");
        return anyOwed ? 1 : 0;
    }
    WindowRig rig;
    rig.script.restoreChoices.push_back(Interaction::RecoveryChoice::Restore);
    rig.window.startRecovery(folder);
    const QString restored = reportEdit(rig.window)->reportText();
    reportEdit(rig.window)->setUnchanged();
    for (std::size_t i = states.size(); i-- > 0;) {
        if (states[i].text == restored) {
            if (i < owed && anyOwed) {
                std::printf("lost: restored state %zu of %zu, shown %lld ms before the kill\n", i,
                            states.size(), killMs - states[i].ms);
                return 1;
            }
            // How long the first change missing from the copy had been shown at the kill.
            const qint64 lag = i + 1 < states.size() ? killMs - states[i + 1].ms : 0;
            std::printf("ok %lld\n", std::max<qint64>(0, lag));
            return 0;
        }
    }
    std::printf("lost: the restored report was never shown\n");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("sidereon"));
    QApplication::setApplicationName(QStringLiteral("sidereon"));
    ::testing::InitGoogleTest(&argc, argv);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "drive" && argc == 5)
        return drive(QString::fromLocal8Bit(argv[2]), argv[3], quint32(std::atoi(argv[4])));
    if (command == "check" && argc == 5)
        return check(QString::fromLocal8Bit(argv[2]), argv[3], std::atoll(argv[4]));
    std::fprintf(stderr, "usage: recovery_trial drive|check FOLDER LOG SEED|KILLMS\n");
    return 2;
}
