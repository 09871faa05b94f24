// The error box's text, the modal box itself, and the error reporters of the windows.
#include "widgets/errorbox.h"

#include <QMessageBox>
#include <QWidget>

#include <utility>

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

ErrorReporter::ErrorReporter(QWidget *window, Report report)
    : QObject(window)
    , m_report(std::move(report))
{ }

ErrorReporter *ErrorReporter::of(const QWidget *widget)
{
    // Through the parent widgets, which lead from a dialog to the window it
    // belongs to: looked up when an error comes, so a widget moved into
    // another window reports to that one, and a window gone takes its
    // reporter with it.
    for (const QWidget *ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *reporter = ancestor->findChild<ErrorReporter *>(QString(), Qt::FindDirectChildrenOnly))
            return reporter;
    }
    return nullptr;
}

void ErrorReporter::report(const std::string &message) const
{
    // Copied: the error box's event loop may see the window, and this
    // reporter with it, deleted before the box closes.
    const Report report = m_report;
    report(message);
}

void reportError(QWidget *widget, const std::string &message)
{
    if (ErrorReporter *reporter = ErrorReporter::of(widget))
        reporter->report(message);
    else
        showErrorBox(widget, message);
}
