#include "app/dlgcoord.h"
#include "app/sidereon.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The caption of the error boxes. The display name stays unset: Qt would
    // append it to every window caption.
    QApplication::setApplicationName(QStringLiteral("sidereon"));

    TSDIAppForm SDIAppForm;
    Tinputdlg inputdlg(&SDIAppForm);
    SDIAppForm.setEntryDialog(&inputdlg);

    SDIAppForm.show();
    application.exec();
    return 0;
}
