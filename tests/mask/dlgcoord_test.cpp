/*
 * Drives the dialog Tinputdlg through its two masked fields and its buttons and checks the numbers
 * it derives. The hour field me1 feeds raTenths, in tenths of a second, and the signed degree
 * field me2 feeds decSeconds, in whole seconds. Both numbers follow the text at each change,
 * whether the dialog is shown or hidden. ShowModal blocks until the dialog ends, so showModalWith
 * queues a script for its event loop beforehand. Each test builds its own dialog, and main
 * provides the QApplication they need.
 */
#include "app/dlgcoord.h"
#include "platform/maskedit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// Puts the caret at the start of a field and types `keys`.
void typeInto(MaskEdit *field, const QString &keys)
{
    // Keys overwrite the mask's positions from the caret on, so without Home they would land
    // wherever the caret was left.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, keys);
}

// Runs `script` once the dialog is up inside ShowModal and returns
// ShowModal's result. The script must end the dialog.
int showModalWith(Tinputdlg &dlg, std::function<void()> script)
{
    bool ran = false;
    // Declared before it is assigned because the lambda has to name itself to try again. It holds
    // these locals by reference, so they must live as long as ShowModal runs.
    std::function<void()> attempt;
    attempt = [&] {
        // Keys sent to a dialog that is not up yet would prove nothing, so look again in 10 ms.
        if (!dlg.isVisible()) {
            QTimer::singleShot(10, &dlg, attempt);
            return;
        }
        ran = true;
        script();
    };
    // Has to be queued before ShowModal, which blocks. The timer fires only once an event loop
    // runs, here the modal one. A script that left the dialog open would hang the test.
    QTimer::singleShot(0, &dlg, attempt);
    const int result = dlg.ShowModal();
    // Without this, a ShowModal that returned at once would skip the checks inside the script
    // unnoticed.
    EXPECT_TRUE(ran);
    return result;
}

TEST(Tinputdlg, StartsAtZero)
{
    Tinputdlg dlg;
    EXPECT_EQ(dlg.me1->editText(), QStringLiteral("00h00m00s"));
    EXPECT_EQ(dlg.me2->editText(), QStringLiteral("+00d00m00s"));
    EXPECT_EQ(dlg.raTenths, 0);
    EXPECT_EQ(dlg.decSeconds, 0);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(Tinputdlg, FormDesign)
{
    Tinputdlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("输入标定星体坐标"));
    EXPECT_EQ(dlg.size(), QSize(313, 214));
    // Equal limits mean the dialog cannot be resized, which suits the fixed positions checked
    // below.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    EXPECT_EQ(dlg.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.OKBtn->geometry(), QRect(79, 180, 75, 25));
    EXPECT_TRUE(dlg.OKBtn->isDefault());
    EXPECT_EQ(dlg.CancelBtn->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dlg.CancelBtn->geometry(), QRect(159, 180, 75, 25));
    EXPECT_EQ(dlg.GroupBox2->title(), QStringLiteral("天体坐标"));
    EXPECT_EQ(dlg.GroupBox2->geometry(), QRect(22, 16, 195, 89));
    // Geometry is relative to the parent. me1 at (46, 24) in a group box at (22, 16) is at (68,
    // 40) in the dialog, so these positions only mean something together with the parent check
    // below.
    EXPECT_EQ(dlg.st3->text(), QStringLiteral("赤经"));
    EXPECT_EQ(dlg.st3->geometry(), QRect(8, 24, 36, 24));
    EXPECT_EQ(dlg.st4->text(), QStringLiteral("赤纬"));
    EXPECT_EQ(dlg.st4->geometry(), QRect(8, 56, 36, 24));
    EXPECT_EQ(dlg.me1->geometry(), QRect(46, 24, 121, 24));
    EXPECT_EQ(dlg.me2->geometry(), QRect(46, 56, 121, 24));
    for (QWidget *w : {static_cast<QWidget *>(dlg.me1), static_cast<QWidget *>(dlg.me2),
                       static_cast<QWidget *>(dlg.st3), static_cast<QWidget *>(dlg.st4)}) {
        EXPECT_EQ(w->parentWidget(), dlg.GroupBox2);
    }

    EXPECT_EQ(dlg.GroupBox2->font().family(), QStringLiteral("MS Sans Serif"));
    // pixelSize() is -1 for a font set in points, so these checks also require sizes given in
    // pixels. The fields keep 13 although their group box has 16.
    EXPECT_EQ(dlg.GroupBox2->font().pixelSize(), 16);
    EXPECT_EQ(dlg.st3->font().pixelSize(), 16);
    EXPECT_EQ(dlg.st4->font().pixelSize(), 16);
    EXPECT_EQ(dlg.me1->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(dlg.me1->font().pixelSize(), 13);
    EXPECT_EQ(dlg.me2->font().pixelSize(), 13);
}

TEST(Tinputdlg, TabOrderIsOkCancelRaDec)
{
    Tinputdlg dlg;
    std::vector<QWidget *> order;
    QWidget *w = dlg.OKBtn;
    // The focus chain is a ring, so the walk ends when it is back at OKBtn. The bound of 10 is
    // there in case it does not come back.
    do {
        // Labels and the group box are in the chain too. Only widgets that Tab stops at count for
        // the order.
        if (w->focusPolicy() & Qt::TabFocus) {
            order.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != dlg.OKBtn && order.size() < 10);
    const std::vector<QWidget *> expected{dlg.OKBtn, dlg.CancelBtn, dlg.me1, dlg.me2};
    EXPECT_EQ(order, expected);
}

struct Entry
{
    const char *name;
    bool declination;
    const char *keys;
    const char *shown;
    // Tenths of a second for the hour field, whole seconds for the degree field. 12, 34 and 56
    // make 45296 seconds, so 452960 in the first and 45296 in the second.
    int32_t value;
};

// Lets GoogleTest print a case by its name instead of as raw bytes.
std::ostream &operator<<(std::ostream &os, const Entry &e)
{
    return os << e.name;
}

class TypedEntry : public ::testing::TestWithParam<Entry>
{
};

TEST_P(TypedEntry, GivesTheValue)
{
    const Entry &e = GetParam();
    Tinputdlg dlg;
    MaskEdit *field = e.declination ? dlg.me2 : dlg.me1;
    typeInto(field, QString::fromLatin1(e.keys));
    EXPECT_EQ(field->editText(), QString::fromLatin1(e.shown));
    EXPECT_EQ(e.declination ? dlg.decSeconds : dlg.raTenths, e.value);
    // The other field is untouched.
    EXPECT_EQ(e.declination ? dlg.raTenths : dlg.decSeconds, 0);
}

// Minutes and seconds above 59 are taken as they are: 99 * 3600 + 99 * 60 + 99 = 362439. A typed h
// or m jumps to the next group and leaves the skipped digit at 0. For -00d30m00s the sign has to
// come from the text, since the degrees alone are 0 and carry none. On the sign position a digit
// or a space uses up the place and ends as plus, while x is refused and the caret stays.
const Entry entries[] = {
    {"ra_12h34m56s", false, "123456", "12h34m56s", 452960},
    {"ra_23h59m59s", false, "235959", "23h59m59s", 863990},
    {"ra_99h99m99s", false, "999999", "99h99m99s", 3624390},
    {"ra_with_literal_keys", false, "12h34m56s", "12h34m56s", 452960},
    {"ra_literal_jump", false, "1h2m3", "10h20m30s", 372300},
    {"dec_plus_12d34m56s", true, "+123456", "+12d34m56s", 45296},
    {"dec_minus_12d34m56s", true, "-123456", "-12d34m56s", -45296},
    {"dec_minus_00d30m00s", true, "-003000", "-00d30m00s", -1800},
    {"dec_minus_00d00m00s", true, "-000000", "-00d00m00s", 0},
    {"dec_plus_99d99m99s", true, "+999999", "+99d99m99s", 362439},
    {"dec_minus_99d99m99s", true, "-999999", "-99d99m99s", -362439},
    {"dec_digit_on_sign", true, "5123456", "+12d34m56s", 45296},
    {"dec_space_on_sign", true, " 123456", "+12d34m56s", 45296},
    {"dec_letter_on_sign_refused", true, "x-123456", "-12d34m56s", -45296},
};

INSTANTIATE_TEST_SUITE_P(Fields, TypedEntry, ::testing::ValuesIn(entries),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Tinputdlg, DeletingHourDigits)
{
    Tinputdlg dlg;
    typeInto(dlg.me1, QStringLiteral("123456"));
    // Right behind the hour digits. Backspace clears a position without shortening the text, and
    // cleared digits count as 0, which leaves 34 * 60 + 56 = 2096 seconds.
    dlg.me1->setCursorPosition(2);
    QTest::keyClick(dlg.me1, Qt::Key_Backspace);
    QTest::keyClick(dlg.me1, Qt::Key_Backspace);
    EXPECT_EQ(dlg.me1->editText(), QStringLiteral("00h34m56s"));
    EXPECT_EQ(dlg.raTenths, 20960);
}

struct SignCorrection
{
    const char *name;
    std::function<void(MaskEdit *)> action;
};

std::ostream &operator<<(std::ostream &os, const SignCorrection &c)
{
    return os << c.name;
}

class SignBecomesPlus : public ::testing::TestWithParam<SignCorrection>
{
};

TEST_P(SignBecomesPlus, WithOneReentry)
{
    Tinputdlg dlg;
    typeInto(dlg.me2, QStringLiteral("-123456"));
    ASSERT_EQ(dlg.decSeconds, -45296);
    // In front of the sign, so that the action hits the sign and not a digit.
    dlg.me2->setCursorPosition(0);

    // Connected after the dialog's own handler: sees every run's result.
    std::vector<std::pair<QString, int32_t>> seen;
    QObject::connect(dlg.me2, &MaskEdit::changed, &dlg,
                     [&] { seen.emplace_back(dlg.me2->editText(), dlg.decSeconds); });
    GetParam().action(dlg.me2);

    EXPECT_EQ(dlg.me2->editText(), QStringLiteral("+12d34m56s"));
    EXPECT_EQ(dlg.decSeconds, 45296);
    // The typed change and the handler's own correction: two changes, so
    // me2Change ran twice, the second time nested in the first.
    ASSERT_EQ(seen.size(), 2u);
    // The nested run ends first and is recorded first, then the outer one with the same corrected
    // text. Neither entry may show a blank sign or the old -45296.
    for (const auto &[text, value] : seen) {
        EXPECT_EQ(text, QStringLiteral("+12d34m56s"));
        EXPECT_EQ(value, 45296);
    }
    // Delete leaves the caret in front of the sign; the other actions end behind it.
    EXPECT_EQ(dlg.me2->cursorPosition(), GetParam().name == std::string("delete") ? 0 : 1);
}

const SignCorrection corrections[] = {
    {"digit", [](MaskEdit *f) { QTest::keyClick(f, Qt::Key_7); }},
    {"space", [](MaskEdit *f) { QTest::keyClick(f, Qt::Key_Space); }},
    {"delete", [](MaskEdit *f) { QTest::keyClick(f, Qt::Key_Delete); }},
    {"backspace", [](MaskEdit *f) {
         // Backspace removes what is left of the caret, so the caret has to stand behind the sign.
         // It is put there again afterwards to meet the position the test expects of each action
         // but delete.
         f->setCursorPosition(1);
         QTest::keyClick(f, Qt::Key_Backspace);
         f->setCursorPosition(1);
     }},
    {"paste_letter", [](MaskEdit *f) { f->insert(QStringLiteral("x")); }},
};

INSTANTIATE_TEST_SUITE_P(Sign, SignBecomesPlus, ::testing::ValuesIn(corrections),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Tinputdlg, MinusRaisesOneChange)
{
    Tinputdlg dlg;
    typeInto(dlg.me2, QStringLiteral("+123456"));
    QSignalSpy spy(dlg.me2, &MaskEdit::changed);
    dlg.me2->setCursorPosition(0);
    QTest::keyClick(dlg.me2, Qt::Key_Minus);
    // Minus is a valid sign, so the handler has nothing to correct and no second change follows.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(dlg.decSeconds, -45296);
}

TEST(Tinputdlg, ChangeCountsOfTheFields)
{
    Tinputdlg dlg;
    QSignalSpy ra(dlg.me1, &MaskEdit::changed);
    QSignalSpy dec(dlg.me2, &MaskEdit::changed);
    typeInto(dlg.me1, QStringLiteral("0012x"));
    EXPECT_EQ(ra.count(), 2); // two zeros typed over zeros, x refused
    // The same content written without its literals is no change, so no signal is raised.
    dlg.me1->setText(QStringLiteral("001200"));
    EXPECT_EQ(ra.count(), 2);
    dlg.me2->setText(QStringLiteral("+000000"));
    EXPECT_EQ(dec.count(), 0);
    // Sign and last digit both differ, yet setText counts as a single change.
    dlg.me2->setText(QStringLiteral("-000001"));
    EXPECT_EQ(dec.count(), 1);
    EXPECT_EQ(dlg.decSeconds, -1);
    // 12 minutes are 720 seconds, left over from the typing above.
    EXPECT_EQ(dlg.raTenths, 7200);
}

TEST(Tinputdlg, ValuesFollowTheFieldsWhileHidden)
{
    Tinputdlg dlg;
    dlg.me1->setText(QStringLiteral("01h00m00s"));
    // setText takes text with or without the literals. The leading 0 falls on the sign position
    // and becomes plus, and 45 * 3600 = 162000.
    dlg.me2->setText(QStringLiteral("0450000"));
    EXPECT_EQ(dlg.raTenths, 36000);
    EXPECT_EQ(dlg.me2->editText(), QStringLiteral("+45d00m00s"));
    EXPECT_EQ(dlg.decSeconds, 162000);
}

TEST(Tinputdlg, OkWithoutTypingGivesZero)
{
    Tinputdlg dlg;
    const int result = showModalWith(dlg, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
        EXPECT_EQ(dlg.focusWidget(), dlg.OKBtn);
        QTest::keyClick(dlg.OKBtn, Qt::Key_Return);
    });
    // OK gives 1 and the ways to cancel give 2, which differs from QDialog's own 1 and 0.
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.raTenths, 0);
    EXPECT_EQ(dlg.decSeconds, 0);
}

TEST(Tinputdlg, EnterInAFieldIsOk)
{
    Tinputdlg dlg;
    const int result = showModalWith(dlg, [&] {
        typeInto(dlg.me1, QStringLiteral("123456"));
        typeInto(dlg.me2, QStringLiteral("-123456"));
        // The key goes to the field, not to a button, and still has to end the dialog through its
        // default button.
        QTest::keyClick(dlg.me2, Qt::Key_Enter);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.raTenths, 452960);
    EXPECT_EQ(dlg.decSeconds, -45296);
}

TEST(Tinputdlg, CancelKeepsTheEntryForTheNextShowing)
{
    Tinputdlg dlg;
    int result = showModalWith(dlg, [&] {
        typeInto(dlg.me1, QStringLiteral("235959"));
        typeInto(dlg.me2, QStringLiteral("-003000"));
        QTest::keyClick(dlg.me2, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
    // Cancelling does not take the numbers back, as they follow the fields. A caller has to look
    // at the result before using them.
    EXPECT_EQ(dlg.raTenths, 863990);
    EXPECT_EQ(dlg.decSeconds, -1800);

    result = showModalWith(dlg, [&] {
        EXPECT_EQ(dlg.me1->editText(), QStringLiteral("23h59m59s"));
        EXPECT_EQ(dlg.me2->editText(), QStringLiteral("-00d30m00s"));
        dlg.OKBtn->click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.raTenths, 863990);
    EXPECT_EQ(dlg.decSeconds, -1800);
}

TEST(Tinputdlg, CancelButtonAndCloseBox)
{
    Tinputdlg dlg;
    // The same dialog is shown three times, so each way out has to leave it fit to be shown again.
    EXPECT_EQ(showModalWith(dlg, [&] { dlg.CancelBtn->click(); }), 2);
    EXPECT_EQ(showModalWith(dlg, [&] { dlg.close(); }), 2);
    EXPECT_EQ(showModalWith(dlg, [&] { QTest::keyClick(dlg.OKBtn, Qt::Key_Escape); }), 2);
}

TEST(Tinputdlg, TwoOksGiveTheSameValues)
{
    Tinputdlg dlg;
    dlg.me1->setText(QStringLiteral("123456"));
    dlg.me2->setText(QStringLiteral("+123456"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(showModalWith(dlg, [&] {
                      // Checked in both rounds: the second showing has to start at OKBtn again, or
                      // Return would go to another widget.
                      EXPECT_EQ(dlg.focusWidget(), dlg.OKBtn);
                      QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
                  }),
                  1);
        EXPECT_EQ(dlg.raTenths, 452960);
        EXPECT_EQ(dlg.decSeconds, 45296);
    }
}

TEST(Tinputdlg, TabKeyWalksOkCancelRaDec)
{
    Tinputdlg dlg;
    std::vector<QWidget *> walked;
    showModalWith(dlg, [&] {
        // focusWidget() of the application is null while none of its windows is active, and the
        // key clicks below need a widget to go to.
        QApplication::setActiveWindow(&dlg);
        // Each widget is noted before Tab leaves it. The entry added after the loop shows that the
        // fourth Tab wraps round to OKBtn.
        for (int i = 0; i < 4; ++i) {
            walked.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        walked.push_back(QApplication::focusWidget());
        dlg.CancelBtn->click();
    });
    const std::vector<QWidget *> expected{dlg.OKBtn, dlg.CancelBtn, dlg.me1, dlg.me2, dlg.OKBtn};
    EXPECT_EQ(walked, expected);
}

TEST(Tinputdlg, ShownCentredOnTheScreen)
{
    Tinputdlg dlg;
    QPoint centre;
    showModalWith(dlg, [&] {
        // The position has to be read while the dialog is up, before the click ends it.
        centre = dlg.frameGeometry().center();
        dlg.CancelBtn->click();
    });
    const QPoint screenCentre = dlg.screen()->geometry().center();
    // Centres are whole pixels, so rounding may put them one apart.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 1);
}

} // namespace

int main(int argc, char *argv[])
{
    // Also when run bare (test discovery): no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Qt picks its platform plugin when QApplication is constructed, so this has to come
        // first. A value set from outside is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt takes its own options out of argc and argv, and GoogleTest then parses the rest. app has
    // to outlive RUN_ALL_TESTS, since no widget can exist without it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
