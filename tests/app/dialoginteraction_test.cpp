// The real dialogs behind the main window's questions: Qt's file dialogs
// as the program sets them up, and the message box.
#include "app/dialoginteraction.h"

#include "support/modaldialog.h"
#include "support/qtprinters.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// QFileDialog::accept() is protected; called through QDialog it still runs
// with all of the file dialog's own checks, as a click on its button does.

TEST(DialogInteractionFiles, OpenDialogTakesAMissingFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    QFileDialog::FileMode mode{};
    QStringList filters;
    bool caseSensitive = true;
    ModalAnswer answer = ModalAnswer::of<QFileDialog>([&](QFileDialog &dialog) {
        mode = dialog.fileMode();
        filters = dialog.nameFilters();
        caseSensitive = dialog.filter().testFlag(QDir::CaseSensitive);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        dialog.selectFile(missing);
        static_cast<QDialog &>(dialog).accept();
    });
    const std::optional<QString> chosen
        = DialogInteraction().openFileName(nullptr, QStringLiteral("Image Files (*.jpg *.bmp)"), QString());
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(mode, QFileDialog::AnyFile);
    EXPECT_EQ(filters, QStringList{QStringLiteral("Image Files (*.jpg *.bmp)")});
    // Filters match sky.JPG and sky.Bmp as well.
    EXPECT_FALSE(caseSensitive);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, missing);
}

TEST(DialogInteractionFiles, OpenDialogStartsFromTheRememberedNameAndCancels)
{
    QTemporaryDir dir;
    const QString remembered = dir.filePath(QStringLiteral("sky.jpg"));
    QFile(remembered).open(QIODevice::WriteOnly);
    QString directory;
    ModalAnswer answer = ModalAnswer::of<QFileDialog>([&](QFileDialog &dialog) {
        directory = dialog.directory().absolutePath();
        dialog.reject();
    });
    EXPECT_FALSE(
        DialogInteraction().openFileName(nullptr, QStringLiteral("Image Files (*.jpg *.bmp)"), remembered));
    EXPECT_EQ(directory, QDir(dir.path()).absolutePath());
}

// Replacing an existing report asks first. Declining keeps the dialog open
// (and the file as it was); agreeing chooses the file.
TEST(DialogInteractionFiles, SaveDialogAsksBeforeReplacingAndAddsNoSuffix)
{
    QTemporaryDir dir;
    const QString proposed = dir.filePath(QStringLiteral("sky.txt"));
    QFile(proposed).open(QIODevice::WriteOnly);
    for (const bool replace : {false, true}) {
        QString suffix = QStringLiteral("unset");
        QString question;
        bool stillOpen = false;
        ModalAnswer fileDialog = ModalAnswer::of<QFileDialog>([&](QFileDialog &dialog) {
            suffix = dialog.defaultSuffix();
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("Report Files (*.txt)")});
            EXPECT_EQ(dialog.selectedFiles(), QStringList{proposed});
            ModalAnswer box = ModalAnswer::of<QMessageBox>([&](QMessageBox &b) {
                question = b.text();
                b.button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            static_cast<QDialog &>(dialog).accept();
            stillOpen = dialog.isVisible();
            if (stillOpen)
                static_cast<QDialog &>(dialog).reject();
        });
        const std::optional<QString> chosen
            = DialogInteraction().saveFileName(nullptr, QStringLiteral("Report Files (*.txt)"), proposed);
        EXPECT_TRUE(question.contains(QStringLiteral("sky.txt"))) << question.toStdString();
        EXPECT_TRUE(suffix.isEmpty());
        if (replace) {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(*chosen, proposed);
        } else {
            EXPECT_TRUE(stillOpen);
            EXPECT_FALSE(chosen.has_value());
        }
    }
}

TEST(DialogInteractionFiles, SaveDialogKeepsANameWithoutExtension)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("report"));
    ModalAnswer answer = ModalAnswer::of<QFileDialog>([&](QFileDialog &dialog) {
        dialog.selectFile(name);
        static_cast<QDialog &>(dialog).accept();
    });
    const std::optional<QString> chosen = DialogInteraction().saveFileName(
        nullptr, QStringLiteral("Report Files (*.txt)"), dir.filePath(QStringLiteral("sky.txt")));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, name);
}

TEST(DialogInteraction, MessageBoxHasNoIconAndOneOkButton)
{
    ModalAnswer answer = ModalAnswer::of<QMessageBox>([](QMessageBox &box) {
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("选择参考星"));
        EXPECT_EQ(box.text(), QStringLiteral("三点共线，请重新选择"));
        EXPECT_EQ(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        box.button(QMessageBox::Ok)->click();
    });
    DialogInteraction().messageBox(nullptr, QStringLiteral("三点共线，请重新选择"),
                                   QStringLiteral("选择参考星"));
}

} // namespace
