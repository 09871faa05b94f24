// main() of the widget tests: the offscreen platform, one QApplication, then gtest.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The offscreen platform says this for every dialog shown; it is noise here.
static QtMessageHandler previous = nullptr;

static void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (previous)
        previous(type, context, message);
}

int main(int argc, char *argv[])
{
    // Run by hand too, not only through CTest's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    previous = qInstallMessageHandler(quietHandler);
    // Settings (precise mode, …) start empty in every test program and stay
    // apart from the user's and from test programs running beside it.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("sidereon"));
    QApplication::setApplicationName(QStringLiteral("sidereon"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
