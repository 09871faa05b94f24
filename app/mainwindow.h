#pragma once

#include "plate/plate.h"
#include "widgets/picturemark.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class DialogInteraction;
class EntryDialog;
class Interaction;
class PictureView;
class QAction;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class ReportEdit;

// The main window: tool bar, report, coordinate readout, the scrollable sky
// picture and the status bar. It owns the plate; a click on the picture
// enters a reference star (through the entry dialog) until the plate is
// calibrated, and measures a position from then on.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The entry dialog for reference coordinates (not owned).
    void setEntryDialog(EntryDialog *dialog) { m_entryDialog = dialog; }
    // Where modal questions go (not owned); nullptr means the real dialogs.
    void setInteraction(Interaction *interaction);

    const Plate &plate() const { return m_plate; }

    // The parts, for tests and for whoever drives the window.
    ReportEdit *reportEdit() const { return m_reportEdit; }
    PictureView *pictureView() const { return m_pictureView; }
    QGroupBox *readoutBox() const { return m_readoutBox; }
    QLabel *pixelLabel() const { return m_pixelLabel; }
    QLabel *raLabel() const { return m_raLabel; }
    QLabel *decLabel() const { return m_decLabel; }
    QToolBar *fileToolBar() const { return m_fileToolBar; }
    QToolButton *openButton() const { return m_openButton; }
    QToolButton *saveButton() const { return m_saveButton; }
    QAction *newAction() const { return m_newAction; }
    QAction *openAction() const { return m_openAction; }
    QAction *saveAction() const { return m_saveAction; }
    QAction *saveAsAction() const { return m_saveAsAction; }
    QAction *exitAction() const { return m_exitAction; }
    QAction *cutAction() const { return m_cutAction; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *pasteAction() const { return m_pasteAction; }
    QAction *aboutAction() const { return m_aboutAction; }

    QAction *undoStarAction() const { return m_undoStarAction; }
    QAction *marksAction() const { return m_marksAction; }
    QAction *zoomInAction() const { return m_zoomInAction; }
    QAction *zoomOutAction() const { return m_zoomOutAction; }
    QAction *actualSizeAction() const { return m_actualSizeAction; }
    QAction *fitAction() const { return m_fitAction; }
    QLabel *zoomLabel() const { return m_zoomLabel; }

    // The picture chosen last (empty before any), also when it failed to
    // load.
    QString pictureFileName() const { return m_pictureFileName; }

    // Opens a picture the way the Open action does once a file is chosen
    // (command line, drops): errors go to the error box, and a changed
    // report is asked about before it is replaced.
    void openPictureFile(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createToolBar();
    void createStatusBar();
    void createReport(QWidget *client);
    void createReadout(QWidget *client);
    void createPictureView(QWidget *client);
    // Places the controls in the client area: as designed at the designed
    // size, the picture and the report taking any further room.
    void layoutClient(QSize size);
    // The designed size and place where they fit the screen, else inside it.
    void placeOnScreen();

    // The handlers. They may throw; runGuarded() shows the error box.
    void openPicture();
    void loadPicture(const QString &path);
    // True when the report was written; false when the dialog was cancelled.
    bool saveReport();
    // Asks about a changed report before it is replaced or closed; true to
    // go on (saved or discarded), false to keep it.
    bool maySetReportAside();
    void undoLastReference();
    // Cut, copy or paste in the report when it has the focus.
    void editReport(void (QPlainTextEdit::*edit)());
    void showAbout();
    void updateActions();
    void pictureClicked(int32_t x, int32_t y);
    void pointerMoved(int32_t x, int32_t y);

    template <class Handler>
    void runGuarded(Handler handler);
    Interaction &interaction();
    void setPictureHint(const QString &hint);
    void showSkyPosition(const sph &position);
    void showMarks();
    void showZoom(double zoom);
    static void setReadout(QLabel *label, const QString &text);

    Plate m_plate;
    QString m_pictureFileName;
    QString m_reportFileName;
    // The lines this window wrote for the reference stars held and for the
    // calibration, so that taking a star back removes exactly them.
    QStringList m_referenceLines;
    QString m_calibrationLine;
    // What the picture shows of the clicks: the reference stars held, then
    // the measurements, in the order they were made.
    QList<PictureMark> m_marks;

    QAction *m_newAction = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_saveAsAction = nullptr;
    QAction *m_exitAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_undoStarAction = nullptr;
    QAction *m_marksAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_actualSizeAction = nullptr;
    QAction *m_fitAction = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QToolBar *m_fileToolBar = nullptr;
    QToolButton *m_openButton = nullptr;
    QToolButton *m_saveButton = nullptr;
    ReportEdit *m_reportEdit = nullptr;
    QGroupBox *m_readoutBox = nullptr;
    QLabel *m_pixelLabel = nullptr;
    QLabel *m_raLabel = nullptr;
    QLabel *m_decLabel = nullptr;
    PictureView *m_pictureView = nullptr;

    EntryDialog *m_entryDialog = nullptr;
    std::unique_ptr<DialogInteraction> m_dialogs;
    Interaction *m_interaction = nullptr;
};
