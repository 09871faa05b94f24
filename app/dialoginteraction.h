#pragma once

// DialogInteraction: the real dialogs behind the main window's questions.

#include "app/interaction.h"

// The real dialogs: Qt's file dialogs, the entry dialog, message boxes.
class DialogInteraction : public Interaction
{
public:
    std::optional<QString> openFileName(QWidget *parent, const QString &nameFilter,
                                        const QString &currentName) override;
    std::optional<QString> saveFileName(QWidget *parent, const QString &nameFilter,
                                        const QString &proposedName) override;
    bool askReferenceCoordinates(EntryDialog &dialog) override;
    SaveChoice askSaveChanges(QWidget *parent) override;
    void aboutBox(QWidget *parent, const QString &title, const QString &text) override;
    void messageBox(QWidget *parent, const QString &text, const QString &caption) override;
    void errorBox(QWidget *parent, const std::string &message) override;
};
