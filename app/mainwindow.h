#pragma once

// MainWindow: the window that shows a measuring session over its picture and report.

#include "imageio/imageloader.h"
#include "session/measuringsession.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>

class DialogInteraction;
class Interaction;
class PictureView;
class QAction;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class ReportEdit;
class StretchDialog;

// The main window: tool bar, report, coordinate readout, the scrollable sky
// picture and the status bar. It shows one measuring session: a click on the
// picture goes to the session (through the entry dialog while reference
// stars are wanted), and what the session reports goes into the report, the
// readout and the marks.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Where modal questions go (not owned); nullptr means the real dialogs.
    void setInteraction(Interaction *interaction);

    // The session of the picture shown.
    const MeasuringSession &session() const { return m_session; }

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
    void createClientArea();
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
    bool maybeSave();
    void undoLastReference();
    void undoLastMeasurement();
    // Says in the status bar when the reference stars disagree.
    void showCalibrationCheck();
    // Precise mode on or off from the next calibration on; remembered.
    void setPreciseMode(bool precise);
    // The method of the next calibration: the mode's, about this picture.
    void applyCalibrationMethod();
    // Cut, copy or paste in the report when it has the focus.
    void editReport(void (QPlainTextEdit::*edit)());
    void showAbout();
    // The display stretch control, for the picture shown.
    void showStretchDialog();
    void pictureClicked(int32_t x, int32_t y, Qt::KeyboardModifiers modifiers);
    void enterReference(double x, double y);
    // Where a click at pixel (x, y) measures: the clicked pixel, or in
    // precise mode the centre of the star nearest it.
    QPointF clickedPosition(int32_t x, int32_t y);
    void pointerMoved(int32_t x, int32_t y);

    template<class Handler>
    void runGuarded(Handler handler);
    Interaction &interaction();
    // Shows what the session holds: hint, marks, the Undo Star action.
    void showSession();
    void showMarks(const std::vector<SessionMark> &marks);
    void applyToReport(const ReportChange &change);
    void setPictureHint(const QString &hint);
    void showSkyPosition(const sph &position);
    void showZoom(double zoom);
    static void setReadout(QLabel *label, const QString &text);

    MeasuringSession m_session;
    // The picture's own values, for star centres.
    std::shared_ptr<const PictureSamples> m_samples;
    QString m_pictureFileName;
    QString m_reportFileName;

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
    QAction *m_undoMeasurementAction = nullptr;
    QAction *m_preciseAction = nullptr;
    QAction *m_marksAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_actualSizeAction = nullptr;
    QAction *m_fitAction = nullptr;
    QAction *m_stretchAction = nullptr;
    StretchDialog *m_stretchDialog = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_pixelValueLabel = nullptr;
    QToolBar *m_fileToolBar = nullptr;
    ReportEdit *m_reportEdit = nullptr;
    QGroupBox *m_readoutBox = nullptr;
    QLabel *m_pixelLabel = nullptr;
    QLabel *m_raLabel = nullptr;
    QLabel *m_decLabel = nullptr;
    PictureView *m_pictureView = nullptr;

    std::unique_ptr<DialogInteraction> m_dialogs;
    Interaction *m_interaction = nullptr;
};
