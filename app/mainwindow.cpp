#include "app/mainwindow.h"

#include "app/dialoginteraction.h"
#include "app/entrydialog.h"
#include "imageio/imageloader.h"
#include "notation/angletext.h"
#include "notation/textformat.h"
#include "report/reportwriter.h"
#include "widgets/errorbox.h"
#include "widgets/pictureview.h"
#include "widgets/reportedit.h"

#include <QAction>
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

#include <stdexcept>
#include <utility>

namespace {

// The window's designed layout, in pixels of its client area.
constexpr int kToolBarHeight = 30;
constexpr int kStatusBarHeight = 19;
constexpr int kReadoutHeight = 20;

const QString kPictureFilter = QStringLiteral("Image Files (*.jpg *.bmp)");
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
// the last dot of the file name), or appended when it has none.
QString reportNameFor(const QString &pictureFileName)
{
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
    resize(613, 633);
    move(295, 64);
    setContextMenuPolicy(Qt::NoContextMenu);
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

    // New does nothing; About has no handler yet.
    connect(m_openAction, &QAction::triggered, this, [this] { runGuarded([this] { openPicture(); }); });
    connect(m_saveAction, &QAction::triggered, this, [this] { runGuarded([this] { saveReport(); }); });
    connect(m_saveAsAction, &QAction::triggered, this, [this] { runGuarded([this] { saveReport(); }); });
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
    // The edit actions act on the report when it has the focus, elsewhere
    // they do nothing. The report claims Ctrl+X/C/V for itself while it has
    // the focus, so the shortcuts below only fire elsewhere.
    const auto onReport = [this](void (ReportEdit::*edit)()) {
        return [this, edit] {
            if (m_reportEdit->hasFocus())
                (m_reportEdit->*edit)();
        };
    };
    connect(m_cutAction, &QAction::triggered, this, onReport(&ReportEdit::cut));
    connect(m_copyAction, &QAction::triggered, this, onReport(&ReportEdit::copy));
    connect(m_pasteAction, &QAction::triggered, this, onReport(&ReportEdit::paste));

    const std::pair<QAction *, QKeySequence> shortcuts[] = {
        {m_newAction, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {m_openAction, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {m_saveAction, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {m_cutAction, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {m_copyAction, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {m_pasteAction, QKeySequence(Qt::CTRL | Qt::Key_V)},
    };
    for (const auto &[action, key] : shortcuts) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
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
    addToolBar(Qt::TopToolBarArea, m_fileToolBar);
}

void MainWindow::createStatusBar()
{
    statusBar()->setSizeGripEnabled(true);
    statusBar()->setFixedHeight(kStatusBarHeight);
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
    m_reportEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

void MainWindow::setPictureHint(const QString &hint)
{
    m_pictureView->setStatusTip(hint);
    // With the pointer already over the picture the status bar follows at once.
    if (m_pictureView->underMouse()) {
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(m_pictureView, &tip);
    }
}

void MainWindow::openPicture()
{
    const std::optional<QString> chosen =
        interaction().openFileName(this, kPictureFilter, m_pictureFileName);
    if (!chosen)
        return;
    // Remembered at once: a load that fails still leaves it for the next
    // dialog and for the name that Save proposes.
    m_pictureFileName = *chosen;

    QImage picture = loadSkyImage(m_pictureFileName);
    m_pictureView->setPicture(std::move(picture));

    m_reportEdit->clear();
    m_reportEdit->appendLine(QStringLiteral("源图文件："));
    m_reportEdit->appendLine(m_pictureFileName);
    m_plate.restart();
    setPictureHint(QStringLiteral("点击选择参考星"));
}

void MainWindow::saveReport()
{
    m_reportFileName = reportNameFor(m_pictureFileName);
    const std::optional<QString> chosen =
        interaction().saveFileName(this, kReportFilter, m_reportFileName);
    if (!chosen)
        return;
    m_reportFileName = *chosen;
    ::saveReport(m_reportFileName, m_reportEdit->reportText());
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
        m_reportEdit->appendLine(QString::fromStdString(line));
        if (m_plate.referenceCount() < 3)
            return;
        if (const std::optional<std::string> detLine = m_plate.solvePlate()) {
            setPictureHint(QStringLiteral("点击测量坐标"));
            m_reportEdit->appendLine(QString::fromStdString(*detLine));
        } else {
            interaction().messageBox(this, QStringLiteral("三点共线，请重新选择"),
                                     QStringLiteral("选择参考星"));
            m_reportEdit->deleteLastLine();
        }
        return;
    }

    const Plate::Measurement measurement = m_plate.measureAt(x, y);
    showSkyPosition(measurement.position);
    m_reportEdit->appendLine(QString::fromStdString(measurement.line));
}

void MainWindow::pointerMoved(int32_t x, int32_t y)
{
    setReadout(m_pixelLabel, QString::fromStdString(textFormat("X:%4d  Y:%4d", x, y)));
    if (m_plate.isCalibrated())
        showSkyPosition(m_plate.skyAt(x, y));
}
