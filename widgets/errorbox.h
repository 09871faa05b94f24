#pragma once

// The error box, the installable error handler, and guarded(), which ends every event handler so no exception reaches Qt.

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

// Where the widgets' errors go. The program installs its own (so that its
// tests can answer it); an empty handler, the default, is the error box.
using ErrorHandler = std::function<void(QWidget *parent, const std::string &message)>;
void setErrorHandler(ErrorHandler handler);

// Reports an error of a widget through the installed handler.
void reportError(QWidget *parent, const std::string &message);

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

// The same with the installed error handler as the report.
template<class Handler>
bool guarded(QWidget *parent, Handler &&handler) noexcept
{
    return guardedWith([parent](const std::string &message) { reportError(parent, message); },
                       std::forward<Handler>(handler));
}
