// The program: --help and --version without a display, then the main window and its event loop.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace {

void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Measures celestial coordinates on a photograph of the sky."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A picture to open at start (JPEG, BMP, FITS, PNG, TIFF)."),
                                 QStringLiteral("[FILE]"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("sidereon"));
    QCoreApplication::setApplicationName(QStringLiteral("sidereon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SIDEREON_VERSION));

    // --help and --version answer before any window system is touched, so
    // they work in a terminal without a display.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QCommandLineParser parser;
        describeOptions(parser);
        // Qt's own options (-platform …) are not known here; they are checked
        // once the application has taken them out.
        parser.parse(arguments);
        if (parser.isSet(QStringLiteral("help"))) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            std::printf("sidereon %s\n", SIDEREON_VERSION);
            return 0;
        }
    }

    QApplication application(argc, argv);
    // Wayland desktops find the icon and the menu entry through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.sidereon.Sidereon"));
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(application);
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "sidereon: only one FILE can be opened\n");
        return 1;
    }

    MainWindow window;
    window.show();
    // Reports left unsaved by a run that died are offered before anything else.
    window.startRecovery();
    if (!parser.positionalArguments().isEmpty())
        window.openPictureFile(parser.positionalArguments().constFirst());

    application.exec();
    return 0;
}
