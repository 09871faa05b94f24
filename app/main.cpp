#include "app/entrydialog.h"
#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The caption of the error boxes. The display name stays unset: Qt would
    // append it to every window caption.
    QApplication::setApplicationName(QStringLiteral("sidereon"));

    MainWindow window;
    EntryDialog entryDialog(&window);
    window.setEntryDialog(&entryDialog);

    window.show();
    application.exec();
    return 0;
}
