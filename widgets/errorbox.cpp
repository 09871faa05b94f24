// The error box's text, the modal box itself, and the installed error handler.
#include "widgets/errorbox.h"

#include <QMessageBox>

#include <utility>

namespace {

ErrorHandler &installedHandler()
{
    static ErrorHandler handler;
    return handler;
}

} // namespace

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
    QMessageBox box(QMessageBox::Critical, QStringLiteral("sidereon"), errorBoxText(message), QMessageBox::Ok,
                    parent);
    box.exec();
}

void setErrorHandler(ErrorHandler handler)
{
    installedHandler() = std::move(handler);
}

void reportError(QWidget *parent, const std::string &message)
{
    // Copied, so that a handler may install another while it runs.
    const ErrorHandler handler = installedHandler();
    if (handler)
        handler(parent, message);
    else
        showErrorBox(parent, message);
}
