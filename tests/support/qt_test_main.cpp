// main() of the widget tests: the offscreen platform, one QApplication, then gtest.
#include <QApplication>
#include <QByteArray>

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
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sidereon"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
