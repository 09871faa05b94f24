#include "app/interaction.h"

#include "app/dlgcoord.h"
#include "platform/errorbox.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

QString qtNameFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns)
            pattern = pattern.trimmed();
        entries << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                       + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

// Qt's own dialog, never the desktop's: its file list matches the name
// filters ignoring case (its model is not asked for QDir::CaseSensitive), so
// sky.JPG and sky.Bmp show up on Linux too, and it honours AnyFile and
// DontConfirmOverwrite everywhere.
static void prepare(QFileDialog &dialog, const QString &filter, const QString &name)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(qtNameFilter(filter));
    if (!name.isEmpty())
        dialog.selectFile(name);
}

static std::optional<QString> chosen(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

std::optional<QString> QtInteraction::openFileName(QWidget *parent, const QString &filter,
                                                   const QString &currentName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is taken as it is; loading then reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog, filter, currentName);
    return chosen(dialog);
}

std::optional<QString> QtInteraction::saveFileName(QWidget *parent, const QString &filter,
                                                   const QString &proposedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    prepare(dialog, filter, proposedName);
    return chosen(dialog);
}

int QtInteraction::showEntryDialog(Tinputdlg &dialog)
{
    return dialog.ShowModal();
}

void QtInteraction::messageBox(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtInteraction::errorBox(QWidget *parent, const std::string &message)
{
    showErrorBox(parent, message);
}
