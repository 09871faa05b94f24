// The error box's text and look, guarded() catching what a handler throws, and each window's error reporter.
#include "widgets/errorbox.h"
#include "widgets/maskedit.h"

#include "support/modaldialog.h"
#include "support/namedcase.h"
#include "support/qtprinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TextCase : NamedCase
{
    std::string message;
    QString shown;
};

class ErrorBoxText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ErrorBoxText, AddsAFullStopOnlyAfterCharactersSortingAfterIt)
{
    EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    ::testing::Values(TextCase{"Letter", "Stream write error", "Stream write error."},
                      TextCase{"Digit", "JPEG error #53", "JPEG error #53."},
                      TextCase{"Path", "Cannot open file /tmp/sky.jpg", "Cannot open file /tmp/sky.jpg."},
                      TextCase{"FullStop", "Done.", "Done."}, TextCase{"Comma", "a,", "a,"},
                      TextCase{"Bang", "Oops!", "Oops!"}, TextCase{"ClosingParenthesis", "(x)", "(x)"},
                      TextCase{"Blank", "trailing ", "trailing "}, TextCase{"Slash", "/tmp/", "/tmp/."},
                      TextCase{"Chinese", "无法打开", QStringLiteral("无法打开.")},
                      TextCase{"Empty", "", ""}),
    caseName);

TEST(Guarded, AnExceptionGoesToTheReportAndStopsTheHandler)
{
    std::vector<std::string> reported;
    bool after = false;
    const bool ok = guardedWith([&](const std::string &m) { reported.push_back(m); },
                                [&] {
                                    throw std::runtime_error("Cannot open file x");
                                    after = true;
                                });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(after);
    EXPECT_EQ(reported, std::vector<std::string>{"Cannot open file x"});
}

TEST(Guarded, AHandlerThatEndsNormallyReportsNothing)
{
    int reports = 0;
    int runs = 0;
    EXPECT_TRUE(guardedWith([&](const std::string &) { ++reports; }, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(reports, 0);
}

TEST(Guarded, AnythingThrownIsCaught)
{
    std::vector<std::string> reported;
    EXPECT_FALSE(guardedWith([&](const std::string &m) { reported.push_back(m); }, [] { throw 42; }));
    EXPECT_EQ(reported, std::vector<std::string>{"Unknown exception"});
}

TEST(Guarded, AReportThatThrowsIsSwallowed)
{
    EXPECT_FALSE(guardedWith([](const std::string &) { throw std::runtime_error("again"); },
                             [] { throw std::runtime_error("first"); }));
}

TEST(ErrorBox, IsModalWithErrorIconCaptionSidereonAndOneOkButton)
{
    ModalAnswer answer = ModalAnswer::of<QMessageBox>([](QMessageBox &box) {
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("sidereon"));
        EXPECT_EQ(box.text(), QStringLiteral("Cannot create file /nowhere/a.txt."));
        EXPECT_EQ(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        box.button(QMessageBox::Ok)->click();
    });
    showErrorBox(nullptr, "Cannot create file /nowhere/a.txt");
}

// A top-level window whose reporter records the errors it is given.
class RecordingWindow : public QWidget
{
public:
    RecordingWindow()
    {
        new ErrorReporter(this, [this](const std::string &message) { seen.push_back(message); });
    }

    std::vector<std::string> seen;
};

TEST(ErrorReporter, GuardedReportsThroughTheWidgetsWindow)
{
    RecordingWindow window;
    QWidget inner(&window);
    QWidget widget(&inner);
    EXPECT_FALSE(guarded(&widget, [] { throw std::runtime_error("Cannot open file x"); }));
    EXPECT_EQ(window.seen, std::vector<std::string>{"Cannot open file x"});
}

TEST(ErrorReporter, AWidgetsErrorReachesItsWindow)
{
    RecordingWindow window;
    auto *field = new MaskEdit(&window);
    field->setEditMask(QStringLiteral("99h99m99s;1;0"));
    QObject::connect(field, &MaskEdit::changed, [] { throw std::runtime_error("Bad coordinates"); });
    QTest::keyClick(field, Qt::Key_5);
    EXPECT_EQ(window.seen, std::vector<std::string>{"Bad coordinates"});
}

TEST(ErrorReporter, ADialogsWidgetsReportToTheWindowThatParentsIt)
{
    RecordingWindow window;
    QDialog dialog(&window);
    QWidget field(&dialog);
    reportError(&field, "Disk full");
    EXPECT_EQ(window.seen, std::vector<std::string>{"Disk full"});
}

TEST(ErrorReporter, TheNearestReporterTakesTheError)
{
    RecordingWindow outer;
    RecordingWindow inner;
    inner.setParent(&outer);
    QWidget widget(&inner);
    reportError(&widget, "Disk full");
    EXPECT_EQ(inner.seen, std::vector<std::string>{"Disk full"});
    EXPECT_TRUE(outer.seen.empty());
}

// Each window's errors go to its own reporter, also once the other window
// is gone: nothing of one window's reporting is shared with another.
TEST(ErrorReporter, TwoWindowsReportTheirOwnErrors)
{
    RecordingWindow first;
    auto *second = new RecordingWindow;
    QWidget firstWidget(&first);
    auto *secondWidget = new QWidget(second);
    EXPECT_FALSE(guarded(&firstWidget, [] { throw std::runtime_error("First"); }));
    EXPECT_FALSE(guarded(secondWidget, [] { throw std::runtime_error("Second"); }));
    EXPECT_EQ(first.seen, std::vector<std::string>{"First"});
    EXPECT_EQ(second->seen, std::vector<std::string>{"Second"});

    delete second;
    EXPECT_FALSE(guarded(&firstWidget, [] { throw std::runtime_error("Again"); }));
    EXPECT_EQ(first.seen, (std::vector<std::string>{"First", "Again"}));
}

TEST(ErrorReporter, WithoutOneTheErrorBoxShowsTheError)
{
    ModalAnswer answer = ModalAnswer::of<QMessageBox>([](QMessageBox &box) {
        EXPECT_EQ(box.text(), QStringLiteral("Disk full."));
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_FALSE(guarded(nullptr, [] { throw std::runtime_error("Disk full"); }));
}

TEST(ErrorReporter, AWindowWhoseReporterWentShowsTheErrorBoxOverTheWidget)
{
    RecordingWindow window;
    QWidget widget(&window);
    delete ErrorReporter::of(&window);
    EXPECT_EQ(ErrorReporter::of(&widget), nullptr);
    ModalAnswer answer = ModalAnswer::of<QMessageBox>([&](QMessageBox &box) {
        EXPECT_EQ(box.parentWidget(), &widget);
        EXPECT_EQ(box.text(), QStringLiteral("Disk full."));
        box.button(QMessageBox::Ok)->click();
    });
    reportError(&widget, "Disk full");
    EXPECT_TRUE(window.seen.empty());
}

} // namespace
