#include "app/mainwindow.h"

#include "app/dialoginteraction.h"
#include "app/entrydialog.h"
#include "imageio/decoderlibraries.h"
#include "imageio/imageloader.h"
#include "notation/angletext.h"
#include "notation/textformat.h"
#include "report/reportwriter.h"
#include "widgets/errorbox.h"
#include "widgets/pictureview.h"
#include "widgets/reportedit.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// The window's designed layout, in pixels of its client area.
constexpr int kToolBarHeight = 30;
constexpr int kStatusBarHeight = 19;
constexpr int kReadoutHeight = 20;
// The designed window: client area and outer frame, place on the screen.
constexpr QSize kClientSize(613, 633);
constexpr QSize kFrameExtra(8, 27);
constexpr QPoint kDesignedPlace(295, 64);
// Below this the controls would no longer all be usable.
constexpr QSize kMinimumClientSize(440, 330);

// The first local file of a drag, or "".
QString droppedFile(const QMimeData *data)
{
    if (!ReportEdit::carriesFiles(data))
        return QString();
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

// One "Image Files" entry listing every kind the loader reads.
QString pictureFilter()
{
    return QStringLiteral("Image Files (%1)").arg(pictureFilePatterns().join(QLatin1Char(' ')));
}
const QString kReportFilter = QStringLiteral("Report Files (*.txt)");

QAction *makeAction(QObject *parent, const QString &caption, const QString &shortHint,
                    const QString &longHint, const char *glyph = nullptr)
{
    auto *action = new QAction(caption, parent);
    action->setToolTip(shortHint);
    action->setStatusTip(longHint);
    if (glyph)
        action->setIcon(QIcon(QString::fromLatin1(glyph)));
    return action;
}

// The picture's name with ".txt" in place of its extension (the text from
// the last dot of the file name), or appended when it has none. Before any
// picture a visible name: ".txt" alone would be a hidden file.
QString reportNameFor(const QString &pictureFileName)
{
    if (pictureFileName.isEmpty())
        return QStringLiteral("report.txt");
    const QFileInfo info(pictureFileName);
    const QString folder = pictureFileName.left(pictureFileName.size() - info.fileName().size());
    return folder + info.completeBaseName() + QStringLiteral(".txt");
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_dialogs(std::make_unique<DialogInteraction>())
    , m_interaction(m_dialogs.get())
{
    // The glyphs live in this static library; pull its resources in.
    Q_INIT_RESOURCE(resources);
    setWindowTitle(QStringLiteral("天体坐标测量"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(true);
    QFont windowFont = font();
    windowFont.setPixelSize(13);
    setFont(windowFont);

    createActions();
    createToolBar();
    createStatusBar();
    auto *client = new QWidget(this);
    setCentralWidget(client);
    createReport(client);
    createReadout(client);
    createPictureView(client);
    setTabOrder(m_pictureView, m_reportEdit);
    client->installEventFilter(this);
    setMinimumSize(kMinimumClientSize);
    placeOnScreen();
    updateActions();
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions()
{
    m_newAction = makeAction(this, QStringLiteral("&New"), QStringLiteral("New"),
                             QStringLiteral("Create a new file"), ":/glyphs/new.xpm");
    m_openAction = makeAction(this, QStringLiteral("&Open"), QStringLiteral("Open"),
                              QStringLiteral("Open a file"), ":/glyphs/open.xpm");
    m_saveAction = makeAction(this, QStringLiteral("&Save"), QStringLiteral("Save"),
                              QStringLiteral("Save current file"), ":/glyphs/save.xpm");
    m_saveAsAction = makeAction(this, QStringLiteral("Save &As..."), QStringLiteral("Save As"),
                                QStringLiteral("Save current file with different name"));
    m_exitAction = makeAction(this, QStringLiteral("E&xit"), QStringLiteral("Exit"),
                              QStringLiteral("Exit application"));
    m_cutAction = makeAction(this, QStringLiteral("Cu&t"), QStringLiteral("Cut"),
                             QStringLiteral("Cuts the selection and puts it on the Clipboard"),
                             ":/glyphs/cut.xpm");
    m_copyAction = makeAction(this, QStringLiteral("&Copy"), QStringLiteral("Copy"),
                              QStringLiteral("Copies the selection and puts it on the Clipboard"),
                              ":/glyphs/copy.xpm");
    m_pasteAction = makeAction(this, QStringLiteral("&Paste"), QStringLiteral("Paste"),
                               QStringLiteral("Inserts Clipboard contents"), ":/glyphs/paste.xpm");
    m_aboutAction = makeAction(this, QStringLiteral("&About..."), QStringLiteral("About"), QString());
    m_undoStarAction = makeAction(this, QStringLiteral("&Undo Reference Star"), QStringLiteral("Undo Star"),
                                  QStringLiteral("Take back the last reference star"),
                                  ":/glyphs/undostar.xpm");

    m_marksAction = makeAction(this, QStringLiteral("Show &Marks"), QStringLiteral("Marks"),
                               QStringLiteral("Show or hide the marks of the clicked stars"),
                               ":/glyphs/marks.xpm");
    m_marksAction->setCheckable(true);
    m_marksAction->setChecked(true);
    m_zoomInAction = makeAction(this, QStringLiteral("Zoom &In"), QStringLiteral("Zoom In"),
                                QStringLiteral("Show the picture larger"), ":/glyphs/zoomin.xpm");
    m_zoomOutAction = makeAction(this, QStringLiteral("Zoom &Out"), QStringLiteral("Zoom Out"),
                                 QStringLiteral("Show the picture smaller"), ":/glyphs/zoomout.xpm");
    m_actualSizeAction = makeAction(this, QStringLiteral("&Actual Pixels"), QStringLiteral("Actual Pixels"),
                                    QStringLiteral("Show one picture pixel per screen pixel"),
                                    ":/glyphs/zoomactual.xpm");
    m_fitAction = makeAction(this, QStringLiteral("&Fit Picture"), QStringLiteral("Fit"),
                             QStringLiteral("Show the whole picture"), ":/glyphs/zoomfit.xpm");

    // New does nothing.
    connect(m_openAction, &QAction::triggered, this, [this] { runGuarded([this] { openPicture(); }); });
    connect(m_saveAction, &QAction::triggered, this, [this] { runGuarded([this] { saveReport(); }); });
    connect(m_saveAsAction, &QAction::triggered, this, [this] { runGuarded([this] { saveReport(); }); });
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_aboutAction, &QAction::triggered, this, [this] { runGuarded([this] { showAbout(); }); });
    connect(m_undoStarAction, &QAction::triggered, this,
            [this] { runGuarded([this] { undoLastReference(); }); });
    // The view's own slots do not throw; they act on the view alone.
    connect(m_marksAction, &QAction::toggled, this, [this](bool shown) { m_pictureView->setMarksVisible(shown); });
    connect(m_zoomInAction, &QAction::triggered, this, [this] { m_pictureView->zoomIn(); });
    connect(m_zoomOutAction, &QAction::triggered, this, [this] { m_pictureView->zoomOut(); });
    connect(m_actualSizeAction, &QAction::triggered, this, [this] { m_pictureView->zoomToActualSize(); });
    connect(m_fitAction, &QAction::triggered, this, [this] { m_pictureView->zoomToFit(); });
    // The edit actions act on the report when it has the focus, elsewhere
    // they do nothing. The report claims Ctrl+X/C/V for itself while it has
    // the focus, so the shortcuts below only fire elsewhere.
    connect(m_cutAction, &QAction::triggered, this, [this] { editReport(&QPlainTextEdit::cut); });
    connect(m_copyAction, &QAction::triggered, this, [this] { editReport(&QPlainTextEdit::copy); });
    connect(m_pasteAction, &QAction::triggered, this, [this] { editReport(&QPlainTextEdit::paste); });

    const std::pair<QAction *, QKeySequence> shortcuts[] = {
        {m_newAction, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {m_openAction, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {m_saveAction, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {m_cutAction, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {m_copyAction, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {m_pasteAction, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {m_saveAsAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {m_exitAction, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {m_aboutAction, QKeySequence(Qt::Key_F1)},
        // Not Ctrl+Z: that is the report's own undo of the user's typing.
        {m_undoStarAction, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)},
        {m_marksAction, QKeySequence(Qt::CTRL | Qt::Key_M)},
        {m_zoomOutAction, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {m_actualSizeAction, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {m_fitAction, QKeySequence(Qt::CTRL | Qt::Key_9)},
    };
    for (const auto &[action, key] : shortcuts) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // Ctrl+= on keyboards where "+" needs Shift, Ctrl++ where it does not.
    m_zoomInAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    m_zoomInAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_zoomInAction);
}

void MainWindow::editReport(void (QPlainTextEdit::*edit)())
{
    if (m_reportEdit->hasFocus())
        (m_reportEdit->*edit)();
}

void MainWindow::createToolBar()
{
    m_fileToolBar = new QToolBar(this);
    m_fileToolBar->setObjectName(QStringLiteral("fileToolBar"));
    m_fileToolBar->setMovable(false);
    m_fileToolBar->setFloatable(false);
    m_fileToolBar->setFixedHeight(kToolBarHeight);
    m_fileToolBar->setIconSize(QSize(16, 16));
    m_fileToolBar->setContentsMargins(5, 0, 0, 0);
    m_openButton = new QToolButton(m_fileToolBar);
    m_openButton->setDefaultAction(m_openAction);
    m_saveButton = new QToolButton(m_fileToolBar);
    m_saveButton->setDefaultAction(m_saveAction);
    for (QToolButton *button : {m_openButton, m_saveButton}) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setFixedSize(23, 22);
        button->setFocusPolicy(Qt::NoFocus);
        m_fileToolBar->addWidget(button);
    }
    m_fileToolBar->addSeparator();
    // Further tools after the designed buttons, which keep their places.
    m_fileToolBar->addAction(m_undoStarAction);
    m_fileToolBar->addAction(m_marksAction);
    m_fileToolBar->addSeparator();
    m_fileToolBar->addAction(m_zoomOutAction);
    m_fileToolBar->addAction(m_zoomInAction);
    m_fileToolBar->addAction(m_actualSizeAction);
    m_fileToolBar->addAction(m_fitAction);
    addToolBar(Qt::TopToolBarArea, m_fileToolBar);
}

void MainWindow::createStatusBar()
{
    statusBar()->setSizeGripEnabled(true);
    statusBar()->setFixedHeight(kStatusBarHeight);
    m_zoomLabel = new QLabel(statusBar());
    statusBar()->addPermanentWidget(m_zoomLabel);
}

// The designed positions are in the window's client area, which the tool
// bar tops; the central widget begins under it.
static void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top - kToolBarHeight, width, height);
}

void MainWindow::createReport(QWidget *client)
{
    m_reportEdit = new ReportEdit(client);
    place(m_reportEdit, 8, 48, 401, 97);
    QFont reportFont(QStringLiteral("Arial"));
    reportFont.setPixelSize(11);
    reportFont.setStyleHint(QFont::SansSerif);
    m_reportEdit->setFont(reportFont);
    m_reportEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A report longer than its area can be scrolled back.
    m_reportEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_reportEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void MainWindow::createReadout(QWidget *client)
{
    m_readoutBox = new QGroupBox(QStringLiteral("坐标"), client);
    place(m_readoutBox, 416, 40, 185, 105);
    m_pixelLabel = new QLabel(m_readoutBox);
    m_raLabel = new QLabel(m_readoutBox);
    m_decLabel = new QLabel(m_readoutBox);
    m_pixelLabel->move(8, 24);
    m_raLabel->move(8, 48);
    m_decLabel->move(8, 72);
    setReadout(m_pixelLabel, QStringLiteral("X:   Y:"));
    setReadout(m_raLabel, QStringLiteral("R.A.:"));
    setReadout(m_decLabel, QStringLiteral("DEC:"));
}

void MainWindow::createPictureView(QWidget *client)
{
    // Until a picture is loaded it reports no mouse event.
    m_pictureView = new PictureView(client);
    place(m_pictureView, 8, 152, 593, 417);

    connect(m_pictureView, &PictureView::zoomChanged, this, &MainWindow::showZoom);
    showZoom(m_pictureView->zoom());
    connect(m_pictureView, &PictureView::pressed, this,
            [this](int32_t x, int32_t y) { runGuarded([&] { pictureClicked(x, y); }); });
    connect(m_pictureView, &PictureView::hovered, this,
            [this](int32_t x, int32_t y) { runGuarded([&] { pointerMoved(x, y); }); });
}

void MainWindow::setInteraction(Interaction *interaction)
{
    m_interaction = interaction ? interaction : m_dialogs.get();
}

Interaction &MainWindow::interaction()
{
    return *m_interaction;
}

template <class Handler>
void MainWindow::runGuarded(Handler handler)
{
    guardedWith([this](const std::string &message) { interaction().errorBox(this, message); },
                handler);
}

void MainWindow::setReadout(QLabel *label, const QString &text)
{
    // The readout texts size themselves to their text.
    label->setText(text);
    label->resize(label->sizeHint().width(), kReadoutHeight);
}

void MainWindow::showSkyPosition(const sph &position)
{
    setReadout(m_raLabel, QStringLiteral("RA:") + QString::fromStdString(FormatRA(position.lon)));
    setReadout(m_decLabel, QStringLiteral("DEC:") + QString::fromStdString(FormatDec(position.lat)));
}

void MainWindow::showZoom(double zoom)
{
    m_zoomLabel->setText(QStringLiteral("%1%").arg(zoom * 100, 0, 'g', 4));
}

void MainWindow::showMarks()
{
    m_pictureView->setMarks(m_marks);
}

void MainWindow::setPictureHint(const QString &hint)
{
    m_pictureView->setStatusTip(hint);
    // With the pointer already over the picture the status bar follows at once.
    if (m_pictureView->underMouse()) {
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(m_pictureView, &tip);
    }
}

void MainWindow::layoutClient(QSize size)
{
    // Beyond the designed size the picture takes the room, and the report a
    // quarter of the height; below it the picture gives it up first.
    const int designedHeight = kClientSize.height() - kToolBarHeight - kStatusBarHeight;
    const int dw = size.width() - kClientSize.width();
    const int dh = size.height() - designedHeight;
    const int reportExtra = dh > 0 ? dh / 4 : 0;
    place(m_reportEdit, 8, 48, std::max(120, 401 + dw), 97 + reportExtra);
    place(m_readoutBox, std::max(8 + 120 + 7, 416 + dw), 40, 185, 105);
    place(m_pictureView, 8, 152 + reportExtra, std::max(60, 593 + dw),
          std::max(60, 417 + dh - reportExtra));
}

void MainWindow::placeOnScreen()
{
    const QRect designedFrame(kDesignedPlace, kClientSize + kFrameExtra);
    const QScreen *shownOn = screen();
    const QRect available = shownOn ? shownOn->availableGeometry() : designedFrame;
    if (available.contains(designedFrame)) {
        resize(kClientSize);
        move(kDesignedPlace);
        return;
    }
    // A small or strongly scaled screen: as large as fits, every control
    // inside the available area.
    const QSize client(std::clamp(available.width() - kFrameExtra.width(), kMinimumClientSize.width(),
                                  kClientSize.width()),
                       std::clamp(available.height() - kFrameExtra.height(),
                                  kMinimumClientSize.height(), kClientSize.height()));
    const QSize frame = client + kFrameExtra;
    const int x = std::max(available.left(), std::min(kDesignedPlace.x(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(kDesignedPlace.y(), available.bottom() + 1 - frame.height()));
    resize(client);
    move(x, y);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        layoutClient(static_cast<QResizeEvent *>(event)->size());
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::updateActions()
{
    m_undoStarAction->setEnabled(m_plate.canUndoLastReference());
}

void MainWindow::openPicture()
{
    const std::optional<QString> chosen =
        interaction().openFileName(this, pictureFilter(), m_pictureFileName);
    if (!chosen)
        return;
    loadPicture(*chosen);
}

void MainWindow::openPictureFile(const QString &path)
{
    // Named on a command line or dropped: shown with its full path, as the
    // open dialog would give it.
    const QString fullPath = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    runGuarded([&] { loadPicture(fullPath); });
}

void MainWindow::loadPicture(const QString &path)
{
    QImage picture;
    try {
        picture = loadSkyImage(path);
    } catch (...) {
        // Remembered all the same: the next dialog and the name that Save
        // proposes start from it.
        m_pictureFileName = path;
        throw;
    }
    // Only a picture that was read asks about the report it replaces, which
    // still belongs to the previous picture and is saved under its name.
    if (!maySetReportAside())
        return;
    m_pictureFileName = path;

    m_pictureView->setPicture(std::move(picture));

    m_reportEdit->replaceText(QString());
    m_reportEdit->appendLine(QStringLiteral("源图文件："));
    m_reportEdit->appendLine(m_pictureFileName);
    m_reportEdit->setUnchanged();
    m_plate.restart();
    m_referenceLines.clear();
    m_calibrationLine.clear();
    m_marks.clear();
    showMarks();
    setPictureHint(QStringLiteral("点击选择参考星"));
    updateActions();
}

bool MainWindow::maySetReportAside()
{
    if (!m_reportEdit->isChanged())
        return true;
    switch (interaction().askSaveChanges(this)) {
    case Interaction::SaveChoice::Save:
        return saveReport();
    case Interaction::SaveChoice::Discard:
        return true;
    case Interaction::SaveChoice::Cancel:
        break;
    }
    return false;
}

bool MainWindow::saveReport()
{
    m_reportFileName = reportNameFor(m_pictureFileName);
    const std::optional<QString> chosen =
        interaction().saveFileName(this, kReportFilter, m_reportFileName);
    if (!chosen)
        return false;
    m_reportFileName = *chosen;
    ::saveReport(m_reportFileName, m_reportEdit->reportText());
    m_reportEdit->setUnchanged();
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    runGuarded([&] { mayClose = maySetReportAside(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    openPictureFile(file);
}

void MainWindow::showAbout()
{
    QString libraries = QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
    for (const DecoderLibrary &library : decoderLibraries())
        libraries += QStringLiteral(", %1 %2").arg(library.name, library.version);
    const QString text =
        QStringLiteral("<h3>sidereon %1</h3>"
                       "<p>天体坐标测量: measuring celestial coordinates on a photograph of the sky.</p>"
                       "<p>Licence: GNU General Public License, version 3 or later.</p>"
                       "<p>Runs on %2.</p>")
            .arg(QStringLiteral(SIDEREON_VERSION), libraries.toHtmlEscaped());
    interaction().aboutBox(this, QStringLiteral("About sidereon"), text);
}

void MainWindow::undoLastReference()
{
    if (!m_plate.canUndoLastReference())
        return;
    const bool wasCalibrated = m_plate.isCalibrated();
    m_plate.undoLastReference();
    if (wasCalibrated) {
        m_reportEdit->removeLine(m_calibrationLine);
        m_calibrationLine.clear();
        setPictureHint(QStringLiteral("点击选择参考星"));
    }
    // A line the user changed since is left as it is.
    m_reportEdit->removeLine(m_referenceLines.takeLast());
    m_marks.removeLast();
    showMarks();
    updateActions();
}

void MainWindow::pictureClicked(int32_t x, int32_t y)
{
    if (!m_plate.isCalibrated()) {
        if (!m_entryDialog)
            throw std::logic_error("No entry dialog");
        if (!interaction().askReferenceCoordinates(*m_entryDialog))
            return;
        const std::string line = m_plate.addReference(x, y, m_entryDialog->raTenths(),
                                                      m_entryDialog->decSeconds());
        m_referenceLines.append(QString::fromStdString(line));
        m_reportEdit->appendLine(m_referenceLines.last());
        m_marks.append({x, y, m_plate.referenceCount(), PictureMark::Kind::Reference});
        showMarks();
        if (m_plate.referenceCount() == 3) {
            if (const std::optional<std::string> detLine = m_plate.solvePlate()) {
                setPictureHint(QStringLiteral("点击测量坐标"));
                m_calibrationLine = QString::fromStdString(*detLine);
                m_reportEdit->appendLine(m_calibrationLine);
            } else {
                interaction().messageBox(this, QStringLiteral("三点共线，请重新选择"),
                                         QStringLiteral("选择参考星"));
                m_reportEdit->deleteLastLine();
                m_referenceLines.removeLast();
                m_marks.removeLast();
                showMarks();
            }
        }
        updateActions();
        return;
    }

    const Plate::Measurement measurement = m_plate.measureAt(x, y);
    showSkyPosition(measurement.position);
    m_reportEdit->appendLine(QString::fromStdString(measurement.line));
    m_marks.append({x, y, m_plate.measurementCount(), PictureMark::Kind::Measurement});
    showMarks();
    updateActions();
}

void MainWindow::pointerMoved(int32_t x, int32_t y)
{
    setReadout(m_pixelLabel, QString::fromStdString(textFormat("X:%4d  Y:%4d", x, y)));
    if (m_plate.isCalibrated())
        showSkyPosition(m_plate.skyAt(x, y));
}
