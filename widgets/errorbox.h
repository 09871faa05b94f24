#pragma once

// The error box, the error reporter of one window, and guarded(), which ends every event handler so no exception reaches Qt.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <utility>

class QWidget;

// The text of the error box: the message, with a full stop added unless it
// already ends in "." or in a character that sorts before it.
QString errorBoxText(const std::string &message);

// The modal error box: error icon, caption "sidereon", one OK button.
void showErrorBox(QWidget *parent, const std::string &message);

// Where the errors of one window's widgets go. Made as a child of the
// window, it takes the errors of every widget inside it and inside the
// dialogs it parents, so that each window shows its own errors (the program
// hands them to its window's questions, which its tests answer) and a
// window closing changes nothing for the others.
class ErrorReporter : public QObject
{
    Q_OBJECT

public:
    using Report = std::function<void(const std::string &message)>;

    ErrorReporter(QWidget *window, Report report);

    // The reporter of `widget`: the one of the nearest of the widget and its
    // ancestors that has one; nullptr when none has.
    static ErrorReporter *of(const QWidget *widget);

    void report(const std::string &message) const;

private:
    Report m_report;
};

// Reports an error of `widget` through its window's reporter, or, when it
// has none, in the error box over the widget.
void reportError(QWidget *widget, const std::string &message);

// Runs one event handler to its end. An exception leaving it stops the
// handler where it was raised and goes to `report` instead of Qt's event
// loop, which must never see one; whatever state the handler reached stays.
// Returns false when the handler ended with an error.
template<class Report, class Handler>
bool guardedWith(Report &&report, Handler &&handler) noexcept
{
    std::string message;
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    try {
        report(message);
    } catch (...) {
        // Nothing is left to show the error with; the program goes on.
    }
    return false;
}

// The same with the error reported as an error of `widget`.
template<class Handler>
bool guarded(QWidget *widget, Handler &&handler) noexcept
{
    return guardedWith([widget](const std::string &message) { reportError(widget, message); },
                       std::forward<Handler>(handler));
}
