#pragma once

#include "plate/plate.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class Interaction;
class QtInteraction;
class Tinputdlg;
class QAction;
class QGroupBox;
class QIcon;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QToolButton;

// The sky image: paints its picture unscaled from its top-left corner and
// reports mouse presses and movements in picture pixels (column, row from
// 0), however the frame around it is scrolled and whatever the screen's
// scale factor. It holds the one copy of the decoded picture.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);

    // Takes the picture and becomes exactly its size (in logical pixels).
    void setPicture(QImage picture);
    const QImage &picture() const { return m_picture; }

    QSize sizeHint() const override;

    // The picture pixel under a widget position in logical pixels.
    static int32_t pixelOf(double logical);

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int32_t X, int32_t Y);
    void mouseMove(Qt::KeyboardModifiers modifiers, int32_t X, int32_t Y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

// What the old toolkit's file dialogs remembered between uses.
struct FileDialogState
{
    QString Filter;
    QString FileName;
};

// The main window: tool bar, report memo, coordinate readout, the scrollable
// sky image and the status bar; it owns the plate.
class TSDIAppForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TSDIAppForm(QWidget *parent = nullptr);
    ~TSDIAppForm() override;

    // The entry dialog for reference coordinates (not owned).
    void setEntryDialog(Tinputdlg *dialog) { inputdlg = dialog; }
    // Where modal questions go (not owned); nullptr means the real dialogs.
    void setInteraction(Interaction *interaction);

    // The report as plain text, line breaks as "\n".
    QString reportText() const;
    // Appends one line so that it starts on a line of its own: after a text
    // ending in a line break (or none) as line + break, else as break + line.
    void appendLine(const QString &line);
    // Removes the last line together with the line break that set it apart.
    void deleteLastLine();

    // The handlers. They may throw; the window's bindings run each of them
    // inside the error guard, which shows the error box.
    void FileNew1Execute();
    void FileOpen1Execute();
    void FileSave1Execute();
    void FileExit1Execute();
    void EditCut1Execute();
    void EditCopy1Execute();
    void EditPaste1Execute();
    void imMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
    void imMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);

    FileDialogState OpenDialog;
    FileDialogState SaveDialog;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QAction *ToolButton3 = nullptr; // the separator
    QList<QAction *> ActionList1;
    QAction *FileNew1 = nullptr;
    QAction *FileOpen1 = nullptr;
    QAction *FileSave1 = nullptr;
    QAction *FileSaveAs1 = nullptr;
    QAction *FileExit1 = nullptr;
    QAction *EditCut1 = nullptr;
    QAction *EditCopy1 = nullptr;
    QAction *EditPaste1 = nullptr;
    QAction *HelpAbout1 = nullptr;
    QStatusBar *stb = nullptr;
    QList<QIcon> ImageList1;
    QScrollArea *sbim = nullptr;
    ImageView *im = nullptr;
    QPlainTextEdit *mm = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *stxy = nullptr;
    QLabel *stra = nullptr;
    QLabel *stdec = nullptr;

    Plate plate;

private:
    Interaction &interaction();
    template <class Handler>
    void run(Handler handler);
    QAction *makeAction(const QString &caption, const QString &shortHint, const QString &longHint,
                        int glyph, void (TSDIAppForm::*handler)());
    void setImageHint(const QString &hint);
    void showEnd();
    static void setCaption(QLabel *label, const QString &text);

    Tinputdlg *inputdlg = nullptr;
    std::unique_ptr<QtInteraction> m_realDialogs;
    Interaction *m_interaction = nullptr;
};
