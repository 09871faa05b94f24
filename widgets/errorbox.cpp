// The error box's text and the modal box itself.
#include "widgets/errorbox.h"

#include <QMessageBox>

QString errorBoxText(const std::string &message)
{
    std::string text = message;
    // Compared as an unsigned byte, so that a message ending in a non-ASCII
    // character (a UTF-8 continuation byte) gets its full stop too.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return QString::fromStdString(text);
}

void showErrorBox(QWidget *parent, const std::string &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("sidereon"), errorBoxText(message),
                    QMessageBox::Ok, parent);
    box.exec();
}
