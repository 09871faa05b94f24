#include "app/sidereon.h"

#include "app/dlgcoord.h"
#include "app/interaction.h"
#include "notation/angletext.h"
#include "notation/textformat.h"
#include "platform/errorbox.h"
#include "platform/fileext.h"
#include "platform/imageloader.h"
#include "platform/reportwriter.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// The window's fixed layout, in pixels of its client area.
constexpr int kToolBarHeight = 30;
constexpr int kStatusBarHeight = 19;
constexpr int kReadoutHeight = 20;

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// ---------------------------------------------------------------- ImageView

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // Every pixel is painted from the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    // One logical pixel per picture pixel; on a scaled screen Qt scales the
    // drawing, and the mouse positions come back in the same logical pixels.
    resize(m_picture.size());
    update();
}

QSize ImageView::sizeHint() const
{
    return m_picture.size();
}

int32_t ImageView::pixelOf(double logical)
{
    // On a screen scaled by 1.5 or 2 a position lies between whole logical
    // pixels; the picture pixel is the one it falls into.
    return static_cast<int32_t>(std::floor(logical));
}

void ImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_picture.isNull())
        return;
    const QRect area = event->rect();
    painter.drawImage(area.topLeft(), m_picture, area);
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    emit mouseDown(event->button(), event->modifiers(), pixelOf(p.x()), pixelOf(p.y()));
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    emit mouseMove(event->modifiers(), pixelOf(p.x()), pixelOf(p.y()));
}

// -------------------------------------------------------------- TSDIAppForm

TSDIAppForm::TSDIAppForm(QWidget *parent)
    : QMainWindow(parent)
    , m_realDialogs(std::make_unique<QtInteraction>())
    , m_interaction(m_realDialogs.get())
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

    // Glyphs 0 cut, 1 copy, 2 paste, 6 new, 7 open, 8 save; the others are
    // unused slots of the list.
    for (int i = 0; i < 15; ++i)
        ImageList1.append(QIcon());
    ImageList1[0] = QIcon(QStringLiteral(":/glyphs/cut.xpm"));
    ImageList1[1] = QIcon(QStringLiteral(":/glyphs/copy.xpm"));
    ImageList1[2] = QIcon(QStringLiteral(":/glyphs/paste.xpm"));
    ImageList1[6] = QIcon(QStringLiteral(":/glyphs/new.xpm"));
    ImageList1[7] = QIcon(QStringLiteral(":/glyphs/open.xpm"));
    ImageList1[8] = QIcon(QStringLiteral(":/glyphs/save.xpm"));

    FileNew1 = makeAction(QStringLiteral("&New"), QStringLiteral("New"),
                          QStringLiteral("Create a new file"), 6, &TSDIAppForm::FileNew1Execute);
    FileOpen1 = makeAction(QStringLiteral("&Open"), QStringLiteral("Open"),
                           QStringLiteral("Open a file"), 7, &TSDIAppForm::FileOpen1Execute);
    FileSave1 = makeAction(QStringLiteral("&Save"), QStringLiteral("Save"),
                           QStringLiteral("Save current file"), 8, &TSDIAppForm::FileSave1Execute);
    FileSaveAs1 = makeAction(QStringLiteral("Save &As..."), QStringLiteral("Save As"),
                             QStringLiteral("Save current file with different name"), -1,
                             &TSDIAppForm::FileSave1Execute);
    FileExit1 = makeAction(QStringLiteral("E&xit"), QStringLiteral("Exit"),
                           QStringLiteral("Exit application"), -1, &TSDIAppForm::FileExit1Execute);
    EditCut1 = makeAction(QStringLiteral("Cu&t"), QStringLiteral("Cut"),
                          QStringLiteral("Cuts the selection and puts it on the Clipboard"), 0,
                          &TSDIAppForm::EditCut1Execute);
    EditCopy1 = makeAction(QStringLiteral("&Copy"), QStringLiteral("Copy"),
                           QStringLiteral("Copies the selection and puts it on the Clipboard"), 1,
                           &TSDIAppForm::EditCopy1Execute);
    EditPaste1 = makeAction(QStringLiteral("&Paste"), QStringLiteral("Paste"),
                            QStringLiteral("Inserts Clipboard contents"), 2,
                            &TSDIAppForm::EditPaste1Execute);
    HelpAbout1 = makeAction(QStringLiteral("&About..."), QStringLiteral("About"), QString(), -1,
                            nullptr);

    // Window-wide shortcuts. The memo claims Ctrl+X/C/V for itself while it
    // has the focus (it accepts their ShortcutOverride), so these only fire
    // with the focus elsewhere, where they do nothing.
    const std::pair<QAction *, QKeySequence> shortcuts[] = {
        {FileNew1, QKeySequence(Qt::CTRL | Qt::Key_N)},   {FileOpen1, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {FileSave1, QKeySequence(Qt::CTRL | Qt::Key_S)},  {EditCut1, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {EditCopy1, QKeySequence(Qt::CTRL | Qt::Key_C)}, {EditPaste1, QKeySequence(Qt::CTRL | Qt::Key_V)},
    };
    for (const auto &[action, key] : shortcuts) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(kToolBarHeight);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setContentsMargins(5, 0, 0, 0);
    ToolButton1 = new QToolButton(ToolBar1);
    ToolButton1->setDefaultAction(FileOpen1);
    ToolButton2 = new QToolButton(ToolBar1);
    ToolButton2->setDefaultAction(FileSave1);
    for (QToolButton *button : {ToolButton1, ToolButton2}) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setFixedSize(23, 22);
        button->setFocusPolicy(Qt::NoFocus);
        ToolBar1->addWidget(button);
    }
    ToolButton3 = ToolBar1->addSeparator();
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    stb = statusBar();
    stb->setSizeGripEnabled(true);
    stb->setFixedHeight(kStatusBarHeight);

    auto *client = new QWidget(this);
    setCentralWidget(client);
    // Positions below are in the window's client area, which the tool bar
    // tops; the central widget begins under it.
    const auto place = [](QWidget *widget, int left, int top, int width, int height) {
        widget->setGeometry(left, top - kToolBarHeight, width, height);
    };

    mm = new QPlainTextEdit(client);
    place(mm, 8, 48, 401, 97);
    QFont memoFont(QStringLiteral("Arial"));
    memoFont.setPixelSize(11);
    memoFont.setStyleHint(QFont::SansSerif);
    mm->setFont(memoFont);
    mm->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    GroupBox1 = new QGroupBox(QStringLiteral("坐标"), client);
    place(GroupBox1, 416, 40, 185, 105);
    stxy = new QLabel(GroupBox1);
    stra = new QLabel(GroupBox1);
    stdec = new QLabel(GroupBox1);
    stxy->move(8, 24);
    stra->move(8, 48);
    stdec->move(8, 72);
    setCaption(stxy, QStringLiteral("X:   Y:"));
    setCaption(stra, QStringLiteral("R.A.:"));
    setCaption(stdec, QStringLiteral("DEC:"));

    sbim = new QScrollArea(client);
    place(sbim, 8, 152, 593, 417);
    sbim->setWidgetResizable(false);
    sbim->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    im = new ImageView;
    // No area until a picture is loaded, so no mouse event reaches the handlers.
    im->resize(0, 0);
    sbim->setWidget(im);

    setTabOrder(sbim, mm);

    connect(im, &ImageView::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int32_t x, int32_t y) {
                run([&] { imMouseDown(button, modifiers, x, y); });
            });
    connect(im, &ImageView::mouseMove, this,
            [this](Qt::KeyboardModifiers modifiers, int32_t x, int32_t y) {
                run([&] { imMouseMove(modifiers, x, y); });
            });
}

TSDIAppForm::~TSDIAppForm() = default;

void TSDIAppForm::setInteraction(Interaction *interaction)
{
    m_interaction = interaction ? interaction : m_realDialogs.get();
}

Interaction &TSDIAppForm::interaction()
{
    return *m_interaction;
}

template <class Handler>
void TSDIAppForm::run(Handler handler)
{
    guardedWith([this](const std::string &message) { interaction().errorBox(this, message); },
                handler);
}

QAction *TSDIAppForm::makeAction(const QString &caption, const QString &shortHint,
                                 const QString &longHint, int glyph,
                                 void (TSDIAppForm::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setToolTip(shortHint);
    action->setStatusTip(longHint);
    if (glyph >= 0)
        action->setIcon(ImageList1[glyph]);
    if (handler) {
        connect(action, &QAction::triggered, this, [this, handler] { run([&] { (this->*handler)(); }); });
    }
    ActionList1.append(action);
    return action;
}

void TSDIAppForm::setCaption(QLabel *label, const QString &text)
{
    // Static texts size themselves to their text.
    label->setText(text);
    label->resize(label->sizeHint().width(), kReadoutHeight);
}

void TSDIAppForm::setImageHint(const QString &hint)
{
    im->setStatusTip(hint);
    // With the pointer already over the picture the status bar follows at once.
    if (im->underMouse()) {
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(im, &tip);
    }
}

// ------------------------------------------------------------------ report

QString TSDIAppForm::reportText() const
{
    QString text = mm->document()->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

void TSDIAppForm::appendLine(const QString &line)
{
    const QString text = reportText();
    QTextCursor cursor(mm->document());
    cursor.movePosition(QTextCursor::End);
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        cursor.insertText(line + QLatin1Char('\n'));
    else
        cursor.insertText(QLatin1Char('\n') + line);
    showEnd();
}

void TSDIAppForm::showEnd()
{
    // Like the old edit control's line insertion: the caret ends after the
    // change, which brings the newest line into view.
    mm->moveCursor(QTextCursor::End);
    mm->ensureCursorVisible();
}

void TSDIAppForm::deleteLastLine()
{
    const QString text = reportText();
    if (text.isEmpty())
        return;
    // The last line and the break that ends it; a last line typed without a
    // break of its own goes alone.
    const qsizetype end = text.size();
    const qsizetype searchFrom = text.endsWith(QLatin1Char('\n')) ? end - 2 : end - 1;
    const qsizetype start = searchFrom < 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), searchFrom) + 1;
    QTextCursor cursor(mm->document());
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    showEnd();
}

// ---------------------------------------------------------------- handlers

void TSDIAppForm::FileNew1Execute()
{
}

void TSDIAppForm::FileOpen1Execute()
{
    OpenDialog.Filter = QStringLiteral("Image Files|*.jpg;*.bmp");
    const std::optional<QString> chosen =
        interaction().openFileName(this, OpenDialog.Filter, OpenDialog.FileName);
    if (!chosen)
        return;
    // Remembered at once: a load that fails still leaves it for the next
    // dialog and for the name that Save proposes.
    OpenDialog.FileName = *chosen;

    QImage picture = loadSkyImage(OpenDialog.FileName);
    im->setPicture(std::move(picture));
    sbim->horizontalScrollBar()->setValue(0);
    sbim->verticalScrollBar()->setValue(0);

    mm->clear();
    appendLine(QStringLiteral("源图文件："));
    appendLine(OpenDialog.FileName);
    plate.restart();
    setImageHint(QStringLiteral("点击选择参考星"));
}

void TSDIAppForm::FileSave1Execute()
{
    SaveDialog.FileName = changeFileExt(OpenDialog.FileName, QStringLiteral(".txt"));
    SaveDialog.Filter = QStringLiteral("Report Files|*.txt");
    const std::optional<QString> chosen =
        interaction().saveFileName(this, SaveDialog.Filter, SaveDialog.FileName);
    if (!chosen)
        return;
    SaveDialog.FileName = *chosen;
    saveReport(SaveDialog.FileName, reportText());
}

void TSDIAppForm::FileExit1Execute()
{
    close();
}

// The standard edit actions act on the memo when it has the focus and do
// nothing elsewhere.
void TSDIAppForm::EditCut1Execute()
{
    if (mm->hasFocus())
        mm->cut();
}

void TSDIAppForm::EditCopy1Execute()
{
    if (mm->hasFocus())
        mm->copy();
}

void TSDIAppForm::EditPaste1Execute()
{
    if (mm->hasFocus())
        mm->paste();
}

void TSDIAppForm::imMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int32_t X, int32_t Y)
{
    if (plate.pointCount <= 2) {
        if (!inputdlg)
            throw std::logic_error("No entry dialog");
        if (interaction().showEntryDialog(*inputdlg) != 1)
            return;
        appendLine(fromUtf8(plate.addReference(X, Y, inputdlg->raTenths, inputdlg->decSeconds)));
        if (plate.pointCount == 3) {
            if (const std::optional<std::string> detLine = plate.solvePlate()) {
                setImageHint(QStringLiteral("点击测量坐标"));
                appendLine(fromUtf8(*detLine));
            } else {
                interaction().messageBox(this, QStringLiteral("三点共线，请重新选择"),
                                         QStringLiteral("选择参考星"));
                deleteLastLine();
            }
        }
        return;
    }

    const Plate::Measurement measurement = plate.measureAt(X, Y);
    setCaption(stra, QStringLiteral("RA:") + fromUtf8(FormatRA(measurement.position.lon)));
    setCaption(stdec, QStringLiteral("DEC:") + fromUtf8(FormatDec(measurement.position.lat)));
    appendLine(fromUtf8(measurement.line));
}

void TSDIAppForm::imMouseMove(Qt::KeyboardModifiers, int32_t X, int32_t Y)
{
    setCaption(stxy, fromUtf8(textFormat("X:%4d  Y:%4d", X, Y)));
    if (plate.pointCount >= 3) {
        const sph position = plate.skyAt(X, Y);
        setCaption(stra, QStringLiteral("RA:") + fromUtf8(FormatRA(position.lon)));
        setCaption(stdec, QStringLiteral("DEC:") + fromUtf8(FormatDec(position.lat)));
    }
}
