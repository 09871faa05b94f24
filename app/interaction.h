#pragma once

#include <QString>

#include <optional>
#include <string>

class QWidget;
class Tinputdlg;

// Everything modal that the main window asks of the user. The program uses
// QtInteraction, the real dialogs; tests hand the window a scripted one.
class Interaction
{
public:
    virtual ~Interaction() = default;

    // The image to open. `filter` in the form "Image Files|*.jpg;*.bmp",
    // `currentName` the name chosen last time (may be empty). std::nullopt
    // when cancelled. The file need not exist.
    virtual std::optional<QString> openFileName(QWidget *parent, const QString &filter,
                                                const QString &currentName) = 0;

    // The file to save to, starting from `proposedName`. std::nullopt when
    // cancelled. An existing file is chosen without a question; a name typed
    // without an extension stays without one.
    virtual std::optional<QString> saveFileName(QWidget *parent, const QString &filter,
                                                const QString &proposedName) = 0;

    // Shows the entry dialog modally: 1 OK, 2 Cancel (Esc, close box).
    virtual int showEntryDialog(Tinputdlg &dialog) = 0;

    // A message box with one OK button and no icon.
    virtual void messageBox(QWidget *parent, const QString &text, const QString &caption) = 0;

    // The error box for an exception that ended a handler (UTF-8 message).
    virtual void errorBox(QWidget *parent, const std::string &message) = 0;
};

class QtInteraction : public Interaction
{
public:
    std::optional<QString> openFileName(QWidget *parent, const QString &filter,
                                        const QString &currentName) override;
    std::optional<QString> saveFileName(QWidget *parent, const QString &filter,
                                        const QString &proposedName) override;
    int showEntryDialog(Tinputdlg &dialog) override;
    void messageBox(QWidget *parent, const QString &text, const QString &caption) override;
    void errorBox(QWidget *parent, const std::string &message) override;
};

// A filter of the form "Name|*.a;*.b|Other|*.c" in Qt's form:
// "Name (*.a *.b);;Other (*.c)".
QString qtNameFilter(const QString &filter);
