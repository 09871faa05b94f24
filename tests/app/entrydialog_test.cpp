// The reference-star entry dialog: its form, typing into its two masked
// fields, the values it gives, and how it is shown and closed.
#include "app/entrydialog.h"
#include "widgets/maskedit.h"

#include "support/modaldialog.h"
#include "support/namedcase.h"
#include "support/qtprinters.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// The dialog's children, by name.
MaskEdit *raEdit(const EntryDialog &dialog)
{
    return dialog.findChild<MaskEdit *>(QStringLiteral("raEdit"));
}

MaskEdit *decEdit(const EntryDialog &dialog)
{
    return dialog.findChild<MaskEdit *>(QStringLiteral("decEdit"));
}

QPushButton *okButton(const EntryDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
}

QPushButton *cancelButton(const EntryDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"));
}

// Puts the caret at the start of a field and types `keys`.
void typeInto(MaskEdit *field, const QString &keys)
{
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, keys);
}

TEST(EntryDialog, StartsAtZero)
{
    EntryDialog dlg;
    EXPECT_EQ(raEdit(dlg)->editText(), QStringLiteral("00h00m00s"));
    EXPECT_EQ(decEdit(dlg)->editText(), QStringLiteral("+00d00m00s"));
    EXPECT_EQ(dlg.raTenths(), 0);
    EXPECT_EQ(dlg.decSeconds(), 0);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(EntryDialog, FormDesign)
{
    EntryDialog dlg;
    const auto *box = dlg.findChild<QGroupBox *>(QStringLiteral("coordinatesBox"));
    const auto *raLabel = dlg.findChild<QLabel *>(QStringLiteral("raLabel"));
    const auto *decLabel = dlg.findChild<QLabel *>(QStringLiteral("decLabel"));
    ASSERT_TRUE(box && raLabel && decLabel);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("输入标定星体坐标"));
    EXPECT_EQ(dlg.size(), QSize(313, 214));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    EXPECT_EQ(okButton(dlg)->text(), QStringLiteral("OK"));
    EXPECT_EQ(okButton(dlg)->geometry(), QRect(79, 180, 75, 25));
    EXPECT_TRUE(okButton(dlg)->isDefault());
    EXPECT_EQ(cancelButton(dlg)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(cancelButton(dlg)->geometry(), QRect(159, 180, 75, 25));
    EXPECT_EQ(box->title(), QStringLiteral("天体坐标"));
    EXPECT_EQ(box->geometry(), QRect(22, 16, 195, 89));
    EXPECT_EQ(raLabel->text(), QStringLiteral("赤经"));
    EXPECT_EQ(raLabel->geometry(), QRect(8, 24, 36, 24));
    EXPECT_EQ(decLabel->text(), QStringLiteral("赤纬"));
    EXPECT_EQ(decLabel->geometry(), QRect(8, 56, 36, 24));
    EXPECT_EQ(raEdit(dlg)->geometry(), QRect(46, 24, 121, 24));
    EXPECT_EQ(decEdit(dlg)->geometry(), QRect(46, 56, 121, 24));
    for (const QWidget *w :
         {static_cast<const QWidget *>(raEdit(dlg)), static_cast<const QWidget *>(decEdit(dlg)),
          static_cast<const QWidget *>(raLabel), static_cast<const QWidget *>(decLabel)}) {
        EXPECT_EQ(w->parentWidget(), box);
    }

    EXPECT_EQ(box->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(box->font().pixelSize(), 16);
    EXPECT_EQ(raLabel->font().pixelSize(), 16);
    EXPECT_EQ(decLabel->font().pixelSize(), 16);
    EXPECT_EQ(raEdit(dlg)->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(raEdit(dlg)->font().pixelSize(), 13);
    EXPECT_EQ(decEdit(dlg)->font().pixelSize(), 13);
}

TEST(EntryDialog, TabOrderIsOkCancelRaDec)
{
    EntryDialog dlg;
    std::vector<QWidget *> order;
    QWidget *w = okButton(dlg);
    do {
        if (w->focusPolicy() & Qt::TabFocus) {
            order.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != okButton(dlg) && order.size() < 10);
    const std::vector<QWidget *> expected{okButton(dlg), cancelButton(dlg), raEdit(dlg), decEdit(dlg)};
    EXPECT_EQ(order, expected);
}

struct Entry : NamedCase
{
    bool declination;
    const char *keys;
    const char *shown;
    int32_t value;
};

class TypedEntry : public ::testing::TestWithParam<Entry>
{
};

TEST_P(TypedEntry, GivesTheValue)
{
    const Entry &e = GetParam();
    EntryDialog dlg;
    MaskEdit *field = e.declination ? decEdit(dlg) : raEdit(dlg);
    typeInto(field, QString::fromLatin1(e.keys));
    EXPECT_EQ(field->editText(), QString::fromLatin1(e.shown));
    EXPECT_EQ(e.declination ? dlg.decSeconds() : dlg.raTenths(), e.value);
    // The other field is untouched.
    EXPECT_EQ(e.declination ? dlg.raTenths() : dlg.decSeconds(), 0);
}

// The value of every field text is entrytext_test's table; here the keys
// reach the value through the field and its mask.
const Entry entries[] = {
    {"ra_12h34m56s", false, "123456", "12h34m56s", 452960},
    {"ra_with_literal_keys", false, "12h34m56s", "12h34m56s", 452960},
    {"ra_literal_jump", false, "1h2m3", "10h20m30s", 372300},
    {"dec_plus_12d34m56s", true, "+123456", "+12d34m56s", 45296},
    {"dec_minus_12d34m56s", true, "-123456", "-12d34m56s", -45296},
    {"dec_digit_on_sign", true, "5123456", "+12d34m56s", 45296},
    {"dec_space_on_sign", true, " 123456", "+12d34m56s", 45296},
    {"dec_letter_on_sign_refused", true, "x-123456", "-12d34m56s", -45296},
};

INSTANTIATE_TEST_SUITE_P(Fields, TypedEntry, ::testing::ValuesIn(entries), caseName);

TEST(EntryDialog, DeletingHourDigits)
{
    EntryDialog dlg;
    typeInto(raEdit(dlg), QStringLiteral("123456"));
    raEdit(dlg)->setCursorPosition(2);
    QTest::keyClick(raEdit(dlg), Qt::Key_Backspace);
    QTest::keyClick(raEdit(dlg), Qt::Key_Backspace);
    EXPECT_EQ(raEdit(dlg)->editText(), QStringLiteral("00h34m56s"));
    EXPECT_EQ(dlg.raTenths(), 20960);
}

struct SignCorrection : NamedCase
{
    std::function<void(MaskEdit *)> action;
};

class SignBecomesPlus : public ::testing::TestWithParam<SignCorrection>
{
};

TEST_P(SignBecomesPlus, WithoutReentry)
{
    EntryDialog dlg;
    typeInto(decEdit(dlg), QStringLiteral("-123456"));
    ASSERT_EQ(dlg.decSeconds(), -45296);
    decEdit(dlg)->setCursorPosition(0);

    // Connected after the dialog's own handler: sees every run's result.
    std::vector<std::pair<QString, int32_t>> seen;
    QObject::connect(decEdit(dlg), &MaskEdit::changed, &dlg,
                     [&] { seen.emplace_back(decEdit(dlg)->editText(), dlg.decSeconds()); });
    GetParam().action(decEdit(dlg));

    EXPECT_EQ(decEdit(dlg)->editText(), QStringLiteral("+12d34m56s"));
    EXPECT_EQ(dlg.decSeconds(), 45296);
    // The field corrects the sign itself: one change, already "+", and the
    // dialog's handler never writes back into the field.
    ASSERT_EQ(seen.size(), 1u);
    for (const auto &[text, value] : seen) {
        EXPECT_EQ(text, QStringLiteral("+12d34m56s"));
        EXPECT_EQ(value, 45296);
    }
    EXPECT_EQ(decEdit(dlg)->cursorPosition(), GetParam().name == std::string("delete") ? 0 : 1);
}

const SignCorrection corrections[] = {
    {"digit", [](MaskEdit *f) { QTest::keyClick(f, Qt::Key_7); }},
    {"space", [](MaskEdit *f) { QTest::keyClick(f, Qt::Key_Space); }},
    {"delete", [](MaskEdit *f) { QTest::keyClick(f, Qt::Key_Delete); }},
    {"backspace",
     [](MaskEdit *f) {
         f->setCursorPosition(1);
         QTest::keyClick(f, Qt::Key_Backspace);
         f->setCursorPosition(1);
     }},
    {"paste_letter", [](MaskEdit *f) { f->insert(QStringLiteral("x")); }},
};

INSTANTIATE_TEST_SUITE_P(Sign, SignBecomesPlus, ::testing::ValuesIn(corrections), caseName);

TEST(EntryDialog, MinusRaisesOneChange)
{
    EntryDialog dlg;
    typeInto(decEdit(dlg), QStringLiteral("+123456"));
    QSignalSpy spy(decEdit(dlg), &MaskEdit::changed);
    decEdit(dlg)->setCursorPosition(0);
    QTest::keyClick(decEdit(dlg), Qt::Key_Minus);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(dlg.decSeconds(), -45296);
}

TEST(EntryDialog, ChangeCountsOfTheFields)
{
    EntryDialog dlg;
    QSignalSpy ra(raEdit(dlg), &MaskEdit::changed);
    QSignalSpy dec(decEdit(dlg), &MaskEdit::changed);
    typeInto(raEdit(dlg), QStringLiteral("0012x"));
    EXPECT_EQ(ra.count(), 2); // two zeros typed over zeros, x refused
    raEdit(dlg)->setText(QStringLiteral("001200"));
    EXPECT_EQ(ra.count(), 2);
    decEdit(dlg)->setText(QStringLiteral("+000000"));
    EXPECT_EQ(dec.count(), 0);
    decEdit(dlg)->setText(QStringLiteral("-000001"));
    EXPECT_EQ(dec.count(), 1);
    EXPECT_EQ(dlg.decSeconds(), -1);
    EXPECT_EQ(dlg.raTenths(), 7200);
}

TEST(EntryDialog, ValuesFollowTheFieldsWhileHidden)
{
    EntryDialog dlg;
    raEdit(dlg)->setText(QStringLiteral("01h00m00s"));
    decEdit(dlg)->setText(QStringLiteral("0450000"));
    EXPECT_EQ(dlg.raTenths(), 36000);
    EXPECT_EQ(decEdit(dlg)->editText(), QStringLiteral("+45d00m00s"));
    EXPECT_EQ(dlg.decSeconds(), 162000);
}

TEST(EntryDialog, OkWithoutTypingGivesZero)
{
    EntryDialog dlg;
    const int result = ModalAnswer::exec(dlg, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
        EXPECT_EQ(dlg.focusWidget(), okButton(dlg));
        QTest::keyClick(okButton(dlg), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.raTenths(), 0);
    EXPECT_EQ(dlg.decSeconds(), 0);
}

TEST(EntryDialog, EnterInAFieldIsOk)
{
    EntryDialog dlg;
    const int result = ModalAnswer::exec(dlg, [&] {
        typeInto(raEdit(dlg), QStringLiteral("123456"));
        typeInto(decEdit(dlg), QStringLiteral("-123456"));
        QTest::keyClick(decEdit(dlg), Qt::Key_Enter);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dlg.raTenths(), 452960);
    EXPECT_EQ(dlg.decSeconds(), -45296);
}

TEST(EntryDialog, CancelKeepsTheEntryForTheNextShowing)
{
    EntryDialog dlg;
    int result = ModalAnswer::exec(dlg, [&] {
        typeInto(raEdit(dlg), QStringLiteral("235959"));
        typeInto(decEdit(dlg), QStringLiteral("-003000"));
        QTest::keyClick(decEdit(dlg), Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dlg.raTenths(), 863990);
    EXPECT_EQ(dlg.decSeconds(), -1800);

    result = ModalAnswer::exec(dlg, [&] {
        EXPECT_EQ(raEdit(dlg)->editText(), QStringLiteral("23h59m59s"));
        EXPECT_EQ(decEdit(dlg)->editText(), QStringLiteral("-00d30m00s"));
        okButton(dlg)->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dlg.raTenths(), 863990);
    EXPECT_EQ(dlg.decSeconds(), -1800);
}

TEST(EntryDialog, CancelButtonAndCloseBox)
{
    EntryDialog dlg;
    EXPECT_EQ(ModalAnswer::exec(dlg, [&] { cancelButton(dlg)->click(); }), QDialog::Rejected);
    EXPECT_EQ(ModalAnswer::exec(dlg, [&] { dlg.close(); }), QDialog::Rejected);
    EXPECT_EQ(ModalAnswer::exec(dlg, [&] { QTest::keyClick(okButton(dlg), Qt::Key_Escape); }),
              QDialog::Rejected);
}

TEST(EntryDialog, TwoOksGiveTheSameValues)
{
    EntryDialog dlg;
    raEdit(dlg)->setText(QStringLiteral("123456"));
    decEdit(dlg)->setText(QStringLiteral("+123456"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ModalAnswer::exec(dlg,
                                    [&] {
                                        EXPECT_EQ(dlg.focusWidget(), okButton(dlg));
                                        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
                                    }),
                  QDialog::Accepted);
        EXPECT_EQ(dlg.raTenths(), 452960);
        EXPECT_EQ(dlg.decSeconds(), 45296);
    }
}

TEST(EntryDialog, TabKeyWalksOkCancelRaDec)
{
    EntryDialog dlg;
    std::vector<QWidget *> walked;
    ModalAnswer::exec(dlg, [&] {
        QApplication::setActiveWindow(&dlg);
        for (int i = 0; i < 4; ++i) {
            walked.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        walked.push_back(QApplication::focusWidget());
        cancelButton(dlg)->click();
    });
    const std::vector<QWidget *> expected{okButton(dlg), cancelButton(dlg), raEdit(dlg), decEdit(dlg),
                                          okButton(dlg)};
    EXPECT_EQ(walked, expected);
}

TEST(EntryDialog, ShownCentredOnTheScreen)
{
    EntryDialog dlg;
    QPoint centre;
    ModalAnswer::exec(dlg, [&] {
        centre = dlg.frameGeometry().center();
        cancelButton(dlg)->click();
    });
    const QPoint screenCentre = dlg.screen()->geometry().center();
    EXPECT_LE((centre - screenCentre).manhattanLength(), 1);
}

} // namespace
