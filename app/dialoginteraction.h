#pragma once

// DialogInteraction: the real dialogs behind the main window's questions.

#include "app/interaction.h"

#include <QPointer>

#include <functional>

class EntryDialog;

// Puts `dialog` into the fields of the request's notation with its star's
// number, place and check of repeated coordinates, lets `accepted` show it
// (true for OK), and reads the coordinates it then holds.
std::optional<ReferenceEntry> readEntry(EntryDialog &dialog, const ReferenceRequest &request,
                                        const std::function<bool()> &accepted);

// The real dialogs: Qt's file dialogs, the entry dialog, message boxes.
class DialogInteraction : public Interaction
{
public:
    // The entry dialog is made on the first question, as a child of
    // `window`, which then owns it (without a window, this object does).
    explicit DialogInteraction(QWidget *window = nullptr);
    ~DialogInteraction() override;

    std::optional<QString> openFileName(QWidget *parent, const QString &nameFilter,
                                        const QString &currentName) override;
    std::optional<QString> saveFileName(QWidget *parent, const QString &nameFilter,
                                        const QString &proposedName) override;
    std::optional<ReferenceEntry> askReferenceCoordinates(QWidget *parent,
                                                          const ReferenceRequest &request) override;
    SaveChoice askSaveChanges(QWidget *parent) override;
    RecoveryChoice askRestoreReport(QWidget *parent, const QString &description) override;
    void aboutBox(QWidget *parent, const QString &title, const QString &text) override;
    void messageBox(QWidget *parent, const QString &text, const QString &caption) override;
    void errorBox(QWidget *parent, const std::string &message) override;
    void failureBox(QWidget *parent, const std::string &message, const QString &reason) override;

private:
    QPointer<QWidget> m_window;
    QPointer<EntryDialog> m_entryDialog;
};
