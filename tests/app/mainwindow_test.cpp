// The main window with scripted questions: design, loading, calibrating, measuring, saving.
#include "windowrig.h"

#include "widgets/maskedit.h"

#include "support/namedcase.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <ostream>

namespace {

const QString kHeader = QStringLiteral("源图文件：");
const QString kPickReference = QStringLiteral("点击选择参考星");
const QString kMeasure = QStringLiteral("点击测量坐标");

// The worked example: three reference stars and what the plate makes of them.
const QString kStar1Ra = QStringLiteral("06h00m57s"), kStar1Dec = QStringLiteral("+20d09m19s");
const QString kStar2Ra = QStringLiteral("05h59m06s"), kStar2Dec = QStringLiteral("+20d06m39s");
const QString kStar3Ra = QStringLiteral("06h00m07s"), kStar3Dec = QStringLiteral("+19d49m20s");
const QString kDetLine = QStringLiteral("det: 0.000041 dis2tan: 0.000556");

QString statusOver(MainWindow &window, QWidget *widget)
{
    window.statusBar()->clearMessage();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &enter);
    const QString shown = window.statusBar()->currentMessage();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
    return shown;
}

QPoint inWindow(const MainWindow &window, const QWidget *widget)
{
    return widget->mapTo(&window, QPoint(0, 0));
}

// Everything a failed load or a no-op must leave alone.
struct Snapshot
{
    explicit Snapshot(const MainWindow &w)
        : pictureKey(pictureView(w)->picture().cacheKey())
        , imSize(pictureView(w)->picture().size())
        , report(reportEdit(w)->reportText())
        , pointCount(stage(w.session()))
        , hint(pictureView(w)->statusTip())
        , xy(pixelLabel(w)->text())
        , ra(raLabel(w)->text())
        , dec(decLabel(w)->text())
    { }
    bool operator==(const Snapshot &) const = default;

    qint64 pictureKey;
    QSize imSize;
    QString report;
    int32_t pointCount;
    QString hint;
    QString xy;
    QString ra;
    QString dec;
};

void PrintTo(const Snapshot &s, std::ostream *os)
{
    *os << "{picture " << s.pictureKey << ", " << s.imSize.width() << "x" << s.imSize.height() << ", count "
        << s.pointCount << ", report \"" << s.report.toStdString() << "\", hint \"" << s.hint.toStdString()
        << "\", " << s.xy.toStdString() << " " << s.ra.toStdString() << " " << s.dec.toStdString() << "}";
}

class Window : public ::testing::Test
{
protected:
    QString sky(const QString &name = QStringLiteral("sky.jpg"), int w = 1000, int h = 800)
    {
        return writePicture(rig.dir.filePath(name), testPicture(w, h), "JPEG");
    }
    // Loads a 1000 x 800 picture and calibrates the plate with the worked example.
    QString calibrated()
    {
        const QString path = sky();
        rig.open(path);
        rig.enterStar(100, 120, kStar1Ra, kStar1Dec);
        rig.enterStar(880, 200, kStar2Ra, kStar2Dec);
        rig.enterStar(450, 720, kStar3Ra, kStar3Dec);
        EXPECT_EQ(stage(rig.window.session()), 3);
        return path;
    }

    WindowRig rig;
    MainWindow &w = rig.window;
    ScriptedInteraction &script = rig.script;
};

// ------------------------------------------------------------- start state

TEST_F(Window, StartsWithItsDesignTimeContents)
{
    EXPECT_EQ(w.windowTitle(), QStringLiteral("天体坐标测量"));
    EXPECT_EQ(readoutBox(w)->title(), QStringLiteral("坐标"));
    EXPECT_EQ(pixelLabel(w)->text(), QStringLiteral("X:   Y:"));
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("R.A.:"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:"));
    EXPECT_TRUE(reportEdit(w)->toPlainText().isEmpty());
    EXPECT_FALSE(reportEdit(w)->isReadOnly());
    EXPECT_TRUE(pictureView(w)->picture().isNull());
    EXPECT_EQ(stage(w.session()), 0);
    EXPECT_TRUE(w.pictureFileName().isEmpty());
    EXPECT_TRUE(pictureView(w)->statusTip().isEmpty());
}

TEST_F(Window, KeepsTheDesignedGeometry)
{
    EXPECT_EQ(w.size(), QSize(613, 633));
    EXPECT_EQ(inWindow(w, fileToolBar(w)), QPoint(0, 0));
    EXPECT_EQ(fileToolBar(w)->size(), QSize(613, 30));
    EXPECT_EQ(inWindow(w, reportEdit(w)), QPoint(8, 48));
    EXPECT_EQ(reportEdit(w)->size(), QSize(401, 97));
    EXPECT_EQ(inWindow(w, readoutBox(w)), QPoint(416, 40));
    EXPECT_EQ(readoutBox(w)->size(), QSize(185, 105));
    EXPECT_EQ(pixelLabel(w)->pos(), QPoint(8, 24));
    EXPECT_EQ(raLabel(w)->pos(), QPoint(8, 48));
    EXPECT_EQ(decLabel(w)->pos(), QPoint(8, 72));
    EXPECT_EQ(inWindow(w, pictureView(w)), QPoint(8, 152));
    EXPECT_EQ(pictureView(w)->size(), QSize(593, 417));
    EXPECT_EQ(inWindow(w, w.statusBar()), QPoint(0, 614));
    EXPECT_EQ(w.statusBar()->size(), QSize(613, 19));
    EXPECT_EQ(openButton(w)->size(), QSize(23, 22));
    EXPECT_EQ(saveButton(w)->size(), QSize(23, 22));
    // Open, Save and a separator first; further tools follow it.
    const QList<QAction *> toolBarItems = fileToolBar(w)->actions();
    ASSERT_GE(toolBarItems.size(), 3);
    EXPECT_TRUE(toolBarItems[2]->isSeparator());
    EXPECT_EQ(reportEdit(w)->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(reportEdit(w)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(reportEdit(w)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(reportEdit(w)->font().pixelSize(), 11);
    EXPECT_EQ(pictureView(w)->cursor().shape(), Qt::CrossCursor);
}

TEST_F(Window, EnlargingGivesThePictureAndTheReportTheRoom)
{
    w.resize(813, 833);
    QApplication::processEvents();
    EXPECT_EQ(fileToolBar(w)->width(), 813);
    EXPECT_EQ(w.statusBar()->width(), 813);
    // The report keeps its corner and grows; the readout keeps its margin
    // to the right edge; the picture frame takes the rest.
    EXPECT_EQ(inWindow(w, reportEdit(w)), QPoint(8, 48));
    EXPECT_EQ(reportEdit(w)->size(), QSize(601, 147));
    EXPECT_EQ(inWindow(w, readoutBox(w)), QPoint(616, 40));
    EXPECT_EQ(inWindow(w, pictureView(w)), QPoint(8, 202));
    EXPECT_EQ(pictureView(w)->size(), QSize(793, 567));
    // Nothing under the status bar.
    EXPECT_LE(inWindow(w, pictureView(w)).y() + pictureView(w)->height(), inWindow(w, w.statusBar()).y());

    w.resize(613, 633);
    QApplication::processEvents();
    EXPECT_EQ(reportEdit(w)->size(), QSize(401, 97));
    EXPECT_EQ(inWindow(w, readoutBox(w)), QPoint(416, 40));
    EXPECT_EQ(inWindow(w, pictureView(w)), QPoint(8, 152));
    EXPECT_EQ(pictureView(w)->size(), QSize(593, 417));
}

TEST_F(Window, ALongReportCanBeScrolledBack)
{
    for (int i = 0; i < 40; ++i)
        reportEdit(w)->appendLine(QStringLiteral("line %1").arg(i));
    QApplication::processEvents();
    EXPECT_TRUE(reportEdit(w)->verticalScrollBar()->isVisible());
    EXPECT_GT(reportEdit(w)->verticalScrollBar()->maximum(), 0);
}

struct ActionCase : NamedCase
{
    const char *action;
    QString caption;
    QString shortHint;
    QString longHint;
    QKeySequence shortcut;
    bool glyph;
};

class WindowActions
    : public Window
    , public ::testing::WithParamInterface<ActionCase>
{
};

TEST_P(WindowActions, CarryTheirCaptionHintsShortcutAndGlyph)
{
    const ActionCase &c = GetParam();
    QAction *action = windowAction(w, c.action);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), c.caption);
    EXPECT_EQ(action->toolTip(), c.shortHint);
    EXPECT_EQ(action->statusTip(), c.longHint);
    EXPECT_EQ(action->shortcut(), c.shortcut);
    EXPECT_EQ(!action->icon().isNull(), c.glyph);
    if (c.glyph) {
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Design, WindowActions,
    ::testing::Values(
        ActionCase{"New", "newAction", "&New", "New", "Create a new file", QKeySequence("Ctrl+N"), true},
        ActionCase{"Open", "openAction", "&Open", "Open", "Open a file", QKeySequence("Ctrl+O"), true},
        ActionCase{"Save", "saveAction", "&Save", "Save", "Save current file", QKeySequence("Ctrl+S"), true},
        ActionCase{"SaveAs", "saveAsAction", "Save &As...", "Save As",
                   "Save current file with different name", QKeySequence("Ctrl+Shift+S"), false},
        ActionCase{"Exit", "exitAction", "E&xit", "Exit", "Exit application", QKeySequence("Ctrl+Q"), false},
        ActionCase{"Cut", "cutAction", "Cu&t", "Cut", "Cuts the selection and puts it on the Clipboard",
                   QKeySequence("Ctrl+X"), true},
        ActionCase{"Copy", "copyAction", "&Copy", "Copy", "Copies the selection and puts it on the Clipboard",
                   QKeySequence("Ctrl+C"), true},
        ActionCase{"Paste", "pasteAction", "&Paste", "Paste", "Inserts Clipboard contents",
                   QKeySequence("Ctrl+V"), true},
        ActionCase{"About", "aboutAction", "&About...", "About", "", QKeySequence(Qt::Key_F1), false}),
    caseName);

TEST_F(Window, ToolButtonsShowShortTipsAndLongHintsInTheStatusBar)
{
    EXPECT_EQ(openButton(w)->defaultAction(), openAction(w));
    EXPECT_EQ(saveButton(w)->defaultAction(), saveAction(w));
    EXPECT_EQ(openButton(w)->toolTip(), QStringLiteral("Open"));
    EXPECT_EQ(saveButton(w)->toolTip(), QStringLiteral("Save"));
    EXPECT_EQ(statusOver(w, openButton(w)), QStringLiteral("Open a file"));
    EXPECT_EQ(statusOver(w, saveButton(w)), QStringLiteral("Save current file"));
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty()) << "leaving clears the hint";
    // Nothing shows a tip over the picture.
    EXPECT_TRUE(pictureView(w)->toolTip().isEmpty());
    EXPECT_TRUE(pictureView(w)->viewport()->toolTip().isEmpty());
}

TEST_F(Window, TheEmptyImageFrameShowsNoHintAndTakesNoClicks)
{
    EXPECT_EQ(statusOver(w, pictureView(w)), QString());
    EXPECT_EQ(statusOver(w, pictureView(w)->viewport()), QString());
    const Snapshot before(w);
    QTest::mouseMove(pictureView(w)->viewport(), QPoint(40, 40));
    QTest::mouseClick(pictureView(w)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(script.entryCalls, 0);
}

// ------------------------------------------------------------------ loading

struct LoadCase : NamedCase
{
    const char *file;
    const char *format;
};

class WindowLoads
    : public Window
    , public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(WindowLoads, ShowsThePictureStartsTheReportAndTheReferenceEntry)
{
    const QImage picture = testPicture(321, 123, 5);
    const QString path
        = writePicture(rig.dir.filePath(QString::fromUtf8(GetParam().file)), picture, GetParam().format);
    rig.open(path);

    ASSERT_TRUE(script.errors.empty()) << script.errors.front();
    ASSERT_EQ(script.openCalls.size(), 1u);
    EXPECT_EQ(script.openCalls[0].filter,
              QStringLiteral("Image Files (*.jpg *.jpeg *.bmp *.fits *.fit *.fts *.fz *.png *.tif *.tiff "
                             "*.cr2 *.cr3 *.nef *.arw *.raf *.orf *.rw2 *.pef "
                             "*.dng)"));
    EXPECT_EQ(w.pictureFileName(), path);
    EXPECT_EQ(pictureView(w)->picture().size(), QSize(321, 123));
    EXPECT_EQ(pictureView(w)->picture().format(), QImage::Format_RGB32);
    if (QByteArray(GetParam().format) == "BMP") {
        EXPECT_EQ(pictureView(w)->picture().pixel(17, 29), picture.pixel(17, 29));
    }
    EXPECT_EQ(reportEdit(w)->reportText(), kHeader + QLatin1Char('\n') + path + QLatin1Char('\n'));
    EXPECT_EQ(stage(w.session()), 0);
    EXPECT_EQ(pictureView(w)->statusTip(), kPickReference);
    EXPECT_EQ(statusOver(w, pictureView(w)), kPickReference);
}

// Which names are read as bitmaps is the loader's table (image_test.cpp);
// here each reader once, and a name the report must carry unchanged.
INSTANTIATE_TEST_SUITE_P(Files, WindowLoads,
                         ::testing::Values(LoadCase{"Bitmap", "sky.bmp", "BMP"},
                                           LoadCase{"Jpeg", "sky.jpg", "JPEG"},
                                           LoadCase{"ChinesePath", "星空.jpg", "JPEG"}),
                         caseName);

TEST_F(Window, LoadingReplacesAnEarlierReportAndCalibration)
{
    calibrated();
    rig.click(500, 400);
    reportEdit(w)->moveCursor(QTextCursor::End);
    reportEdit(w)->insertPlainText(QStringLiteral("typed"));
    const QString ra = raLabel(w)->text();
    const QString dec = decLabel(w)->text();

    const QString second
        = writePicture(rig.dir.filePath(QStringLiteral("second.bmp")), testPicture(50, 40), "BMP");
    script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.open(second);
    EXPECT_EQ(script.saveQuestions, 1);
    EXPECT_EQ(reportEdit(w)->reportText(), kHeader + QLatin1Char('\n') + second + QLatin1Char('\n'));
    EXPECT_EQ(stage(w.session()), 0);
    EXPECT_EQ(pictureView(w)->picture().size(), QSize(50, 40));
    EXPECT_EQ(pictureView(w)->statusTip(), kPickReference);
    // The last picture's sky position no longer applies: the uncalibrated captions.
    EXPECT_NE(raLabel(w)->text(), ra);
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("R.A.:"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:"));
    EXPECT_NE(decLabel(w)->text(), dec);
    // The next click asks for reference star 1 again.
    rig.enterStar(10, 10, kStar1Ra, kStar1Dec);
    EXPECT_TRUE(reportLines(w).back().startsWith(QStringLiteral("参考星1: X:  10  Y:  10")));
}

TEST_F(Window, CancellingTheOpenDialogChangesNothing)
{
    const QString path = sky();
    rig.open(path);
    const Snapshot before(w);
    script.openAnswers.push_back(std::nullopt);
    openAction(w)->trigger();
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(w.pictureFileName(), path);
    ASSERT_EQ(script.openCalls.size(), 2u);
    EXPECT_EQ(script.openCalls[1].name, path) << "the dialog starts from the last name";
    EXPECT_TRUE(script.errors.empty());
}

struct FailCase : NamedCase
{
    const char *file;
    QByteArray content; // empty: the file does not exist
    const char *message; // "" : "Cannot open file <path>"
};

class WindowLoadFailures
    : public Window
    , public ::testing::WithParamInterface<FailCase>
{
};

// A bitmap header that announces 60000 x 60000 pixels (14 GB) in 54 bytes.
QByteArray bitmapBomb()
{
    QByteArray bytes(54, '\0');
    const auto put = [&bytes](int at, quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, 54, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 60000, 4);
    put(22, 60000, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST_P(WindowLoadFailures, LeaveEverythingButTheRememberedName)
{
    const FailCase &c = GetParam();
    rig.open(sky());
    rig.enterStar(100, 120, kStar1Ra, kStar1Dec);
    rig.moveTo(5, 6);
    const Snapshot before(w);

    const QString path = rig.dir.filePath(QString::fromUtf8(c.file));
    const QByteArray content = c.content == "<bomb>" ? bitmapBomb() : c.content;
    if (!content.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    rig.open(path);

    ASSERT_EQ(script.errors.size(), 1u);
    const QString message = QString::fromStdString(script.errors[0]);
    const QString expected = QString::fromUtf8(c.message);
    EXPECT_EQ(message, expected.isEmpty() ? QStringLiteral("Cannot open file ") + path : expected);
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(w.pictureFileName(), path);
    EXPECT_EQ(stage(w.session()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WindowLoadFailures,
    ::testing::Values(
        FailCase{"MissingFile", "missing.jpg", QByteArray(), ""},
        FailCase{"NotABitmap", "junk.bmp", QByteArray("XX not a bitmap at all"), "Bitmap image is not valid"},
        FailCase{"TruncatedBitmapHeader", "short.bmp", QByteArray("BM\x10\0\0\0", 6), "Stream read error"},
        FailCase{"PngNamedGif", "sky.gif", QByteArray("\x89PNG\r\n\x1a\n0000", 12),
                 "PNG error: the file ends early"},
        FailCase{"TruncatedPng", "sky.png", QByteArray("\x89PNG\r\n\x1a\n0000", 12),
                 "PNG error: the file ends early"},
        FailCase{"BitmapBomb", "bomb.bmp", QByteArray("<bomb>"), "Image too large (60000 x 60000 pixels)"}),
    caseName);

TEST_F(Window, AFailedLoadStillNamesTheReport)
{
    rig.open(sky());
    rig.open(rig.dir.filePath(QStringLiteral("m31.jpg")));
    ASSERT_EQ(script.errors.size(), 1u);
    script.saveAnswers.push_back(std::nullopt);
    saveAction(w)->trigger();
    ASSERT_EQ(script.saveCalls.size(), 1u);
    EXPECT_EQ(script.saveCalls[0].name, rig.dir.filePath(QStringLiteral("m31.txt")));
}

// ---------------------------------------------------------- the whole road

// The entry dialog is told which star it asks for, where it was clicked
// (to stand beside it) and how to tell coordinates already given.
TEST_F(Window, TheEntryDialogIsAskedForANumberedStarBesideTheClick)
{
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.jpg")), testPicture(1000, 800), "JPEG"));
    PictureView *view = pictureView(w);
    for (int i = 0; i < 3; ++i) {
        const QPoint star(kExampleStars[i].x, kExampleStars[i].y);
        view->ensurePixelVisible(star);
        QApplication::processEvents();
        const QPoint shownAt = view->viewport()->mapToGlobal(view->viewportPositionOf(star).toPoint());
        rig.enterStar(star.x(), star.y(), kExampleStars[i].ra, kExampleStars[i].dec);
        ASSERT_EQ(script.entryRequests.size(), std::size_t(i + 1));
        const ReferenceRequest &request = script.entryRequests.back();
        EXPECT_EQ(request.number, i + 1);
        EXPECT_EQ(request.notation, Notation::Designed);
        ASSERT_TRUE(request.clickedAt);
        EXPECT_LE((*request.clickedAt - shownAt).manhattanLength(), 2) << "star " << i + 1;
    }
    ASSERT_TRUE(w.session().isCalibrated());
    const ReferenceRequest &second = script.entryRequests[1];
    ASSERT_TRUE(second.repeats);
    // The first star's coordinates again, and new ones.
    EXPECT_EQ(second.repeats(ReferenceEntry{216570, 72559, 21657000, 7255900}), 1);
    EXPECT_EQ(second.repeats(ReferenceEntry{216571, 72559, 21657100, 7255900}), std::nullopt);
}

// The calibration told in words; which mode measures now and which the
// next calibration takes, where either is not the designed one.
TEST_F(Window, TheStatusBarSaysWhatTheCalibrationMeansAndWhichModeMeasures)
{
    auto *mode = w.findChild<QLabel *>(QStringLiteral("modeLabel"));
    auto *readout = w.findChild<QGroupBox *>(QStringLiteral("readoutBox"));
    ASSERT_TRUE(mode && readout);
    rig.openCalibrated();
    const QString message = w.statusBar()->currentMessage();
    ASSERT_TRUE(message.startsWith(QStringLiteral("已定标："))) << message.toStdString();
    // The det line's plate scale, 0.000556 degrees a pixel, in seconds of arc.
    const double scale = message.mid(4, message.indexOf(QStringLiteral("″")) - 4).toDouble();
    EXPECT_NEAR(scale, 0.000556 * 3600, 0.01) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("比例尺相差"))) << message.toStdString();
    EXPECT_FALSE(mode->isVisible()) << "the designed mode, now and next";
    EXPECT_EQ(readout->title(), QStringLiteral("坐标"));

    windowAction(w, "preciseAction")->trigger();
    EXPECT_TRUE(mode->isVisible());
    EXPECT_EQ(mode->text(), QStringLiteral("下次定标：精确模式"));
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("精确模式从下次定标起使用；现在的定标照旧"));
    EXPECT_EQ(readout->title(), QStringLiteral("坐标"));

    script.saveChoices.push_back(Interaction::SaveChoice::Discard);
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("second.jpg")), testPicture(1000, 800), "JPEG"));
    EXPECT_EQ(mode->text(), QStringLiteral("精确模式")) << "the calibration to come";
    EXPECT_EQ(readout->title(), QStringLiteral("坐标"));
    windowAction(w, "preciseAction")->trigger();
    EXPECT_FALSE(mode->isVisible());
}

TEST_F(Window, CalibratesWithThreeStarsAndMeasures)
{
    const QString path = sky();
    rig.open(path);

    rig.enterStar(100, 120, kStar1Ra, kStar1Dec);
    EXPECT_EQ(rig.script.entryDialog.raTenths(), 216570);
    EXPECT_EQ(rig.script.entryDialog.decSeconds(), 72559);
    rig.enterStar(880, 200, kStar2Ra, kStar2Dec);
    EXPECT_EQ(pictureView(w)->statusTip(), kPickReference);
    rig.enterStar(450, 720, kStar3Ra, kStar3Dec);
    EXPECT_EQ(rig.script.entryDialog.raTenths(), 216070);
    EXPECT_EQ(rig.script.entryDialog.decSeconds(), 71360);

    EXPECT_EQ(script.entryCalls, 3);
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(pictureView(w)->statusTip(), kMeasure);
    // The clicks do not touch the readout.
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("R.A.:"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:"));

    rig.click(500, 400);
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("RA:06h00m00s"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:+20d00'01\""));
    rig.click(880, 200);
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("RA:05h59m06s"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:+20d06'43\""));
    EXPECT_EQ(script.entryCalls, 3) << "measuring shows no dialog";
    EXPECT_EQ(stage(w.session()), 5);

    const std::vector<QString> lines = reportLines(w);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], path);
    EXPECT_EQ(lines[2], QStringLiteral("参考星1: X: 100  Y: 120   RA:06h00m57s    DEC:+20d09'19\""));
    EXPECT_EQ(lines[3], QStringLiteral("参考星2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\""));
    EXPECT_EQ(lines[4], QStringLiteral("参考星3: X: 450  Y: 720   RA:06h00m07s    DEC:+19d49'20\""));
    EXPECT_EQ(lines[5], kDetLine);
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("测量星 1: X: 500  Y: 400   RA:06h00m00s")))
        << lines[6].toStdString();
    EXPECT_EQ(lines[7], QStringLiteral("测量星 2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'43\""));
    EXPECT_TRUE(reportEdit(w)->reportText().endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(script.errors.empty());
}

TEST_F(Window, EveryButtonClicksAlike)
{
    calibrated();
    pictureView(w)->ensurePixelVisible(QPoint(500, 400));
    const QPoint at = pictureView(w)->viewportPositionOf(QPoint(500, 400)).toPoint();
    QTest::mouseClick(pictureView(w)->viewport(), Qt::RightButton, Qt::ShiftModifier, at);
    QTest::mouseClick(pictureView(w)->viewport(), Qt::MiddleButton, Qt::ControlModifier, at);
    EXPECT_EQ(stage(w.session()), 5);
    EXPECT_TRUE(reportLines(w).back().startsWith(QStringLiteral("测量星 2: X: 500  Y: 400")));
}

TEST_F(Window, CancelInTheEntryDialogChangesNothing)
{
    rig.open(sky());
    rig.enterStar(100, 120, kStar1Ra, kStar1Dec);
    // The pointer goes to the star first (the readout follows it).
    rig.moveTo(880, 200);
    const Snapshot before(w);
    // Typed, then cancelled: nothing is taken, but the dialog keeps the text.
    script.entries.push_back({kStar2Ra, kStar2Dec, false});
    rig.click(880, 200);
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(stage(w.session()), 1);
    EXPECT_EQ(windowPart<MaskEdit>(rig.script.entryDialog, "raEdit")->text(), kStar2Ra);
    // OK without typing now takes the values typed before the Cancel.
    rig.enterStar(880, 200, QString(), QString());
    ASSERT_EQ(reportLines(w).size(), 4u);
    EXPECT_EQ(reportLines(w)[3], QStringLiteral("参考星2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\""));
    // A cancel at the third star: still two stars, no message.
    script.entries.push_back({kStar3Ra, kStar3Dec, false});
    rig.click(450, 720);
    EXPECT_EQ(stage(w.session()), 2);
    EXPECT_EQ(reportLines(w).size(), 4u);
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(Window, ADegenerateTripleIsRejectedAndItsLineTakenOut)
{
    rig.open(sky());
    // Two OKs without typing: two stars at one sky position.
    rig.enterStar(100, 120, QString(), QString());
    rig.enterStar(880, 200, QString(), QString());
    const QString afterTwo = reportEdit(w)->reportText();

    QString duringBox;
    script.duringMessage = [&] { duringBox = reportEdit(w)->reportText(); };
    rig.enterStar(450, 720, kStar3Ra, kStar3Dec);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].text, QStringLiteral("三点共线，请重新选择"));
    EXPECT_EQ(script.messages[0].caption, QStringLiteral("选择参考星"));
    // While the box is open the third star's line is there, then it goes.
    EXPECT_EQ(duringBox,
              afterTwo + QStringLiteral("参考星3: X: 450  Y: 720   RA:06h00m07s    DEC:+19d49'20\"\n"));
    EXPECT_EQ(reportEdit(w)->reportText(), afterTwo);
    EXPECT_TRUE(reportLines(w).back().startsWith(QStringLiteral("参考星2:")));
    EXPECT_EQ(stage(w.session()), 2);
    EXPECT_EQ(pictureView(w)->statusTip(), kPickReference);

    // The next click asks for star 3 again and numbers it 3 again.
    rig.enterStar(300, 300, QStringLiteral("07h00m00s"), QStringLiteral("-10d00m00s"));
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_TRUE(
        duringBox.endsWith(QStringLiteral("\n参考星3: X: 300  Y: 300   RA:06h59m60s    DEC:-09d59'60\"\n")))
        << duringBox.toStdString();
    EXPECT_EQ(reportEdit(w)->reportText(), afterTwo);
    EXPECT_EQ(script.entryCalls, 4);
}

TEST_F(Window, MouseMovesChangeOnlyTheReadout)
{
    rig.open(sky());
    rig.enterStar(100, 120, kStar1Ra, kStar1Dec);
    const QString report = reportEdit(w)->reportText();
    rig.moveTo(7, 45);
    EXPECT_EQ(pixelLabel(w)->text(), QStringLiteral("X:   7  Y:  45"));
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("R.A.:"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:"));
    EXPECT_EQ(stage(w.session()), 1);
    EXPECT_EQ(reportEdit(w)->reportText(), report);

    rig.enterStar(880, 200, kStar2Ra, kStar2Dec);
    rig.enterStar(450, 720, kStar3Ra, kStar3Dec);
    const QString calibratedReport = reportEdit(w)->reportText();
    rig.moveTo(500, 400);
    EXPECT_EQ(pixelLabel(w)->text(), QStringLiteral("X: 500  Y: 400"));
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("RA:06h00m00s"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:+20d00'01\""));
    rig.moveTo(880, 200);
    EXPECT_EQ(pixelLabel(w)->text(), QStringLiteral("X: 880  Y: 200"));
    EXPECT_EQ(raLabel(w)->text(), QStringLiteral("RA:05h59m06s"));
    EXPECT_EQ(decLabel(w)->text(), QStringLiteral("DEC:+20d06'43\""));
    EXPECT_EQ(stage(w.session()), 3);
    EXPECT_EQ(reportEdit(w)->reportText(), calibratedReport);
    // The readout labels grow with their text.
    EXPECT_GE(decLabel(w)->width(), decLabel(w)->sizeHint().width());
}

TEST_F(Window, ImageHintFollowsTheCalibrationUnderThePointer)
{
    rig.open(sky());
    rig.moveTo(300, 300);
    QApplication::processEvents();
    rig.enterStar(100, 120, kStar1Ra, kStar1Dec);
    rig.enterStar(880, 200, kStar2Ra, kStar2Dec);
    rig.enterStar(450, 720, kStar3Ra, kStar3Dec);
    EXPECT_EQ(statusOver(w, pictureView(w)), kMeasure);
}

// ------------------------------------------------------------ report memo

struct AppendCase : NamedCase
{
    QString before;
    QString afterAppend;
    QString afterDelete;
};

class MemoLines
    : public Window
    , public ::testing::WithParamInterface<AppendCase>
{
};

// Deleting takes the last line with the break that ends it: after text typed
// without a final break, the break the append put before the line stays.
TEST_P(MemoLines, AppendStartsALineOfItsOwnAndDeleteTakesItAgain)
{
    reportEdit(w)->setPlainText(GetParam().before);
    reportEdit(w)->appendLine(QStringLiteral("L"));
    EXPECT_EQ(reportEdit(w)->reportText(), GetParam().afterAppend);
    reportEdit(w)->deleteLastLine();
    EXPECT_EQ(reportEdit(w)->reportText(), GetParam().afterDelete);
}

INSTANTIATE_TEST_SUITE_P(Texts, MemoLines,
                         ::testing::Values(AppendCase{"Empty", "", "L\n", ""},
                                           AppendCase{"EndsInBreak", "a\n", "a\nL\n", "a\n"},
                                           AppendCase{"TypedAfterBreak", "a\nb", "a\nb\nL", "a\nb\n"},
                                           AppendCase{"OneWord", "a", "a\nL", "a\n"},
                                           AppendCase{"OnlyABreak", "\n", "\nL\n", "\n"},
                                           AppendCase{"BlankLines", "a\n\n", "a\n\nL\n", "a\n\n"}),
                         caseName);

TEST_F(Window, TypedTextAfterTheLastBreakStaysOnItsLine)
{
    const QString path = sky();
    rig.open(path);
    reportEdit(w)->setFocus();
    reportEdit(w)->moveCursor(QTextCursor::End);
    QTest::keyClicks(reportEdit(w), QStringLiteral("note"));
    EXPECT_EQ(reportEdit(w)->reportText(), kHeader + "\n" + path + "\nnote");
    rig.enterStar(100, 120, kStar1Ra, kStar1Dec);
    EXPECT_EQ(reportEdit(w)->reportText(),
              kHeader + "\n" + path + "\nnote\n参考星1: X: 100  Y: 120   RA:06h00m57s    DEC:+20d09'19\"");
    rig.enterStar(880, 200, kStar2Ra, kStar2Dec);
    EXPECT_TRUE(reportEdit(w)->reportText().endsWith(
        QStringLiteral("DEC:+20d09'19\"\n参考星2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\"")));
}

TEST_F(Window, TheNewestLineComesIntoView)
{
    calibrated();
    for (int i = 0; i < 5; ++i)
        rig.click(500, 400 + i);
    QApplication::processEvents();
    EXPECT_GT(reportEdit(w)->verticalScrollBar()->value(), 0) << "scrolled although no bar is shown";
    EXPECT_TRUE(reportEdit(w)->viewport()->rect().contains(reportEdit(w)->cursorRect()));
    EXPECT_TRUE(reportEdit(w)->textCursor().atEnd());
}

TEST_F(Window, AWrappedLineIsOneLineOfTheReport)
{
    rig.open(sky(QStringLiteral("a-rather-long-folder-name-so-that-the-path-wraps-in-the-memo.jpg")));
    reportEdit(w)->appendLine(QString(200, QLatin1Char('x')));
    EXPECT_EQ(reportLines(w).size(), 3u);
    EXPECT_EQ(reportLines(w)[2], QString(200, QLatin1Char('x')));
}

// --------------------------------------------------------------------- save

TEST_F(Window, SaveBeforeAnyImageProposesAVisibleNameAndWritesAnEmptyFile)
{
    const QString target = rig.dir.filePath(QStringLiteral("empty.txt"));
    script.saveAnswers.push_back(target);
    saveAction(w)->trigger();
    ASSERT_EQ(script.saveCalls.size(), 1u);
    EXPECT_EQ(script.saveCalls[0].name, QStringLiteral("report.txt"));
    EXPECT_EQ(script.saveCalls[0].filter, QStringLiteral("Report Files (*.txt)"));
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_TRUE(fileBytes(target).isEmpty());
}

struct ProposeCase : NamedCase
{
    const char *image;
    const char *proposed;
};

class WindowSaveNames
    : public Window
    , public ::testing::WithParamInterface<ProposeCase>
{
};

TEST_P(WindowSaveNames, ProposeTheImageNameWithTxt)
{
    rig.dir.path();
    QDir(rig.dir.path()).mkpath(QStringLiteral("d.ir"));
    const QString image = sky(QString::fromUtf8(GetParam().image), 10, 10);
    rig.open(image);
    script.saveAnswers.push_back(std::nullopt);
    saveAction(w)->trigger();
    ASSERT_EQ(script.saveCalls.size(), 1u);
    EXPECT_EQ(script.saveCalls[0].name, rig.dir.filePath(QString::fromUtf8(GetParam().proposed)));
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowSaveNames,
    ::testing::Values(ProposeCase{"Jpg", "m42.jpg", "m42.txt"}, ProposeCase{"TwoDots", "a.b.jpg", "a.b.txt"},
                      ProposeCase{"Upper", "M42.JPG", "M42.txt"},
                      ProposeCase{"NoExtensionInDottedFolder", "d.ir/sky", "d.ir/sky.txt"}),
    caseName);

TEST_F(Window, EverySaveProposesTheImageNameNotTheLastSavedOne)
{
    const QString image = sky();
    rig.open(image);
    const QString elsewhere = rig.dir.filePath(QStringLiteral("elsewhere.txt"));
    script.saveAnswers.push_back(elsewhere);
    saveAction(w)->trigger();
    script.saveAnswers.push_back(std::nullopt);
    saveAsAction(w)->trigger();
    ASSERT_EQ(script.saveCalls.size(), 2u);
    EXPECT_EQ(script.saveCalls[1].name, rig.dir.filePath(QStringLiteral("sky.txt")));
}

TEST_F(Window, SavedReportIsTheMemoInGbkWithCrLf)
{
    const QString path = calibrated();
    rig.click(500, 400);
    rig.click(880, 200);
    const QString target = rig.dir.filePath(QStringLiteral("report"));
    script.saveAnswers.push_back(target);
    const QString memo = reportEdit(w)->toPlainText();
    saveAction(w)->trigger();
    ASSERT_TRUE(script.errors.empty()) << script.errors.front();
    EXPECT_EQ(reportEdit(w)->toPlainText(), memo);

    const QByteArray bytes = fileBytes(target);
    const QByteArray label("\xD4\xB4\xCD\xBC\xCE\xC4\xBC\xFE\xA3\xBA\r\n");
    EXPECT_TRUE(bytes.startsWith(label + path.toUtf8() + "\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 8);
    EXPECT_EQ(bytes.count('\n'), 8) << "no bare line feed";
    EXPECT_EQ(bytes.count('\r'), 8);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[2].startsWith("\xB2\xCE\xBF\xBC\xD0\xC7"
                                    "1: X: 100  Y: 120   RA:06h00m57s"));
    EXPECT_EQ(lines[5], "det: 0.000041 dis2tan: 0.000556\r");
    EXPECT_TRUE(lines[6].startsWith("\xB2\xE2\xC1\xBF\xD0\xC7 1: X: 500  Y: 400   RA:06h00m00s"));
    EXPECT_EQ(lines[7], "\xB2\xE2\xC1\xBF\xD0\xC7 2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'43\"\r");
    EXPECT_TRUE(lines[8].isEmpty());
}

TEST_F(Window, SaveToAMissingFolderShowsTheErrorAndChangesNothing)
{
    rig.open(sky());
    const Snapshot before(w);
    const QString target = rig.dir.filePath(QStringLiteral("no/such/folder/r.txt"));
    script.saveAnswers.push_back(target);
    saveAction(w)->trigger();
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(QString::fromStdString(script.errors[0]), QStringLiteral("Cannot create file ") + target);
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(Window, CancelledSaveWritesNothing)
{
    rig.open(sky());
    script.saveAnswers.push_back(std::nullopt);
    saveAction(w)->trigger();
    EXPECT_FALSE(QFile::exists(rig.dir.filePath(QStringLiteral("sky.txt"))));
    EXPECT_TRUE(script.errors.empty());
}

// ---------------------------------------------------------------- keyboard

TEST_F(Window, ShortcutsReachTheirActions)
{
    const QString image = sky();
    pictureView(w)->setFocus();
    script.openAnswers.push_back(image);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(script.openCalls.size(), 1u);
    finishOpening(w);
    EXPECT_EQ(w.pictureFileName(), image);

    reportEdit(w)->setFocus();
    script.saveAnswers.push_back(std::nullopt);
    QTest::keyClick(reportEdit(w), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(script.saveCalls.size(), 1u);
}

TEST_F(Window, CtrlNChangesNothing)
{
    calibrated();
    rig.click(500, 400);
    const Snapshot before(w);
    reportEdit(w)->setFocus();
    QTest::keyClick(reportEdit(w), Qt::Key_N, Qt::ControlModifier);
    pictureView(w)->setFocus();
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(script.openCalls.size(), 1u);
    EXPECT_TRUE(script.saveCalls.empty());
    EXPECT_TRUE(script.errors.empty());
}

TEST_F(Window, CutCopyPasteWorkInTheMemo)
{
    QClipboard *clipboard = QApplication::clipboard();
    reportEdit(w)->setPlainText(QStringLiteral("alpha beta"));
    reportEdit(w)->setFocus();
    QTextCursor cursor = reportEdit(w)->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    reportEdit(w)->setTextCursor(cursor);

    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(reportEdit(w), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("alpha"));
    EXPECT_EQ(reportEdit(w)->toPlainText(), QStringLiteral("alpha beta"));

    QTest::keyClick(reportEdit(w), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(reportEdit(w)->toPlainText(), QStringLiteral(" beta"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("alpha"));

    reportEdit(w)->moveCursor(QTextCursor::End);
    QTest::keyClick(reportEdit(w), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(reportEdit(w)->toPlainText(), QStringLiteral(" betaalpha")) << "pasted once";
}

TEST_F(Window, EditShortcutsDoNothingOutsideTheMemo)
{
    QClipboard *clipboard = QApplication::clipboard();
    reportEdit(w)->setPlainText(QStringLiteral("alpha beta"));
    reportEdit(w)->selectAll();
    clipboard->setText(QStringLiteral("clip"));
    pictureView(w)->setFocus();
    ASSERT_FALSE(reportEdit(w)->hasFocus());
    QTest::keyClick(&w, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
    cutAction(w)->trigger();
    pasteAction(w)->trigger();
    EXPECT_EQ(reportEdit(w)->toPlainText(), QStringLiteral("alpha beta"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("clip"));
}

TEST_F(Window, EditActionsActOnTheFocusedMemo)
{
    QClipboard *clipboard = QApplication::clipboard();
    reportEdit(w)->setPlainText(QStringLiteral("gamma"));
    reportEdit(w)->setFocus();
    reportEdit(w)->selectAll();
    copyAction(w)->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("gamma"));
    cutAction(w)->trigger();
    EXPECT_TRUE(reportEdit(w)->toPlainText().isEmpty());
    pasteAction(w)->trigger();
    pasteAction(w)->trigger();
    EXPECT_EQ(reportEdit(w)->toPlainText(), QStringLiteral("gammagamma"));
}

TEST_F(Window, ExitClosesTheWindow)
{
    reportEdit(w)->setPlainText(QStringLiteral("unsaved"));
    exitAction(w)->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(script.messages.empty()) << "no question about the unsaved report";
}

} // namespace
