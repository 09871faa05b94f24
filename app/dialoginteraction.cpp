// DialogInteraction: Qt's own file dialogs, the entry dialog and message boxes, shown modally.
#include "app/dialoginteraction.h"

#include "app/entrydialog.h"
#include "widgets/errorbox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

// Qt's own dialog, never the desktop's: its file list matches the name
// filters ignoring case (its model is not asked for QDir::CaseSensitive), so
// sky.JPG and sky.Bmp show up on Linux too, and it honours AnyFile and
// the overwrite question everywhere.
void prepare(QFileDialog &dialog, const QString &nameFilter, const QString &name)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(nameFilter);
    if (!name.isEmpty())
        dialog.selectFile(name);
}

std::optional<QString> chosen(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace

namespace {

ReferenceEntry entryOf(const EntryDialog &dialog)
{
    return ReferenceEntry{dialog.raTenths(), dialog.decSeconds(), dialog.raMilliseconds(),
                          dialog.decCentiarcseconds()};
}

} // namespace

std::optional<ReferenceEntry> readEntry(EntryDialog &dialog, const ReferenceRequest &request,
                                        const std::function<bool()> &accepted)
{
    dialog.setPrecise(request.notation == Notation::Precise);
    dialog.setStarNumber(request.number);
    dialog.placeBeside(request.clickedAt);
    if (request.repeats)
        dialog.setRepeatCheck([&dialog, repeats = request.repeats] { return repeats(entryOf(dialog)); });
    else
        dialog.setRepeatCheck({});
    const bool taken = accepted();
    // The check belongs to this showing alone.
    dialog.setRepeatCheck({});
    if (!taken)
        return std::nullopt;
    return entryOf(dialog);
}

std::optional<QString> DialogInteraction::openFileName(QWidget *parent, const QString &nameFilter,
                                                       const QString &currentName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is taken as it is; loading then reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog, nameFilter, currentName);
    return chosen(dialog);
}

std::optional<QString> DialogInteraction::saveFileName(QWidget *parent, const QString &nameFilter,
                                                       const QString &proposedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString());
    prepare(dialog, nameFilter, proposedName);
    return chosen(dialog);
}

DialogInteraction::DialogInteraction(QWidget *window)
    : m_window(window)
{ }

DialogInteraction::~DialogInteraction()
{
    if (!m_window)
        delete m_entryDialog;
}

std::optional<ReferenceEntry> DialogInteraction::askReferenceCoordinates(QWidget *,
                                                                         const ReferenceRequest &request)
{
    // One dialog for every star: it keeps what was typed between showings.
    if (!m_entryDialog)
        m_entryDialog = new EntryDialog(m_window);
    return readEntry(*m_entryDialog, request, [&] { return m_entryDialog->exec() == QDialog::Accepted; });
}

Interaction::SaveChoice DialogInteraction::askSaveChanges(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("DialogInteraction", "保存报告"),
                    QCoreApplication::translate("DialogInteraction", "测量报告已修改，是否保存？"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // In the window's language, like its other texts.
    box.button(QMessageBox::Save)->setText(QCoreApplication::translate("DialogInteraction", "保存"));
    box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("DialogInteraction", "不保存"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("DialogInteraction", "取消"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

Interaction::RecoveryChoice DialogInteraction::askRestoreReport(QWidget *parent, const QString &description)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("DialogInteraction", "恢复报告"),
                    QCoreApplication::translate("DialogInteraction", "恢复未保存的报告？"),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(description);
    QPushButton *restore
        = box.addButton(QCoreApplication::translate("DialogInteraction", "恢复"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QCoreApplication::translate("DialogInteraction", "丢弃"),
                                         QMessageBox::DestructiveRole);
    QPushButton *later = box.addButton(QCoreApplication::translate("DialogInteraction", "以后再说"),
                                       QMessageBox::RejectRole);
    box.setDefaultButton(restore);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return RecoveryChoice::Restore;
    if (box.clickedButton() == discard)
        return RecoveryChoice::Discard;
    return RecoveryChoice::Later;
}

void DialogInteraction::aboutBox(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::about(parent, title, text);
}

void DialogInteraction::messageBox(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void DialogInteraction::errorBox(QWidget *parent, const std::string &message)
{
    showErrorBox(parent, message);
}

void DialogInteraction::failureBox(QWidget *parent, const std::string &message, const QString &reason)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("sidereon"), errorBoxText(message), QMessageBox::Ok,
                    parent);
    box.setInformativeText(reason);
    box.exec();
}
