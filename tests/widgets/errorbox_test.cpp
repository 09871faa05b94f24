// The error box's text and look, guarded() catching what a handler throws, and the installed error handler.
#include "widgets/errorbox.h"
#include "widgets/maskedit.h"

#include "support/modaldialog.h"
#include "support/namedcase.h"
#include "support/qtprinters.h"

#include <QAbstractButton>
#include <QApplication>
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

// Installs a handler that records what it is given, for one test.
class RecordedErrors
{
public:
    RecordedErrors()
    {
        setErrorHandler(
            [this](QWidget *parent, const std::string &message) { seen.emplace_back(parent, message); });
    }
    ~RecordedErrors() { setErrorHandler({}); }
    RecordedErrors(const RecordedErrors &) = delete;
    RecordedErrors &operator=(const RecordedErrors &) = delete;

    std::vector<std::pair<QWidget *, std::string>> seen;
};

TEST(ErrorHandler, GuardedReportsThroughTheInstalledHandler)
{
    RecordedErrors errors;
    QWidget parent;
    EXPECT_FALSE(guarded(&parent, [] { throw std::runtime_error("Cannot open file x"); }));
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0].first, &parent);
    EXPECT_EQ(errors.seen[0].second, "Cannot open file x");
}

TEST(ErrorHandler, AWidgetsErrorReachesTheInstalledHandler)
{
    RecordedErrors errors;
    MaskEdit field;
    field.setEditMask(QStringLiteral("99h99m99s;1;0"));
    QObject::connect(&field, &MaskEdit::changed, [] { throw std::runtime_error("Bad coordinates"); });
    QTest::keyClick(&field, Qt::Key_5);
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0].first, &field);
    EXPECT_EQ(errors.seen[0].second, "Bad coordinates");
}

TEST(ErrorHandler, AnEmptyHandlerIsTheErrorBoxAgain)
{
    {
        RecordedErrors errors;
    }
    ModalAnswer answer = ModalAnswer::of<QMessageBox>([](QMessageBox &box) {
        EXPECT_EQ(box.text(), QStringLiteral("Disk full."));
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_FALSE(guarded(nullptr, [] { throw std::runtime_error("Disk full"); }));
}

} // namespace
