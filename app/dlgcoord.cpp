#include "app/dlgcoord.h"

#include "platform/maskedit.h"

#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

namespace {

// The form's design font; where "MS Sans Serif" is missing, Qt's font
// matching picks the closest family at the same pixel size.
QFont designFont(int pixels)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

Tinputdlg::Tinputdlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("输入标定星体坐标"));
    setFixedSize(313, 214);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(79, 180, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(159, 180, 75, 25);

    GroupBox2 = new QGroupBox(QStringLiteral("天体坐标"), this);
    GroupBox2->setGeometry(22, 16, 195, 89);
    GroupBox2->setFont(designFont(16));

    me1 = new MaskEdit(GroupBox2);
    me1->setGeometry(46, 24, 121, 24);
    me1->setFont(designFont(13));
    me2 = new MaskEdit(GroupBox2);
    me2->setGeometry(46, 56, 121, 24);
    me2->setFont(designFont(13));

    st3 = new QLabel(QStringLiteral("赤经"), GroupBox2);
    st3->setGeometry(8, 24, 36, 24);
    st4 = new QLabel(QStringLiteral("赤纬"), GroupBox2);
    st4->setGeometry(8, 56, 36, 24);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, me1);
    setTabOrder(me1, me2);
    OKBtn->setFocus();
    lastFocus = OKBtn;

    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(me1, &MaskEdit::changed, this, &Tinputdlg::me1Change);
    connect(me2, &MaskEdit::changed, this, &Tinputdlg::me2Change);

    FormCreate();
}

int Tinputdlg::ShowModal()
{
    // Centre the outer frame; its margins are known once the native window
    // exists.
    create();
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect frame = frameGeometry();
        const QPoint centre = screen->geometry().center();
        move(centre.x() - (frame.width() - 1) / 2, centre.y() - (frame.height() - 1) / 2);
    }
    // Qt passes the focus on when a dialog hides; start where it was left.
    if (lastFocus) {
        lastFocus->setFocus();
    }
    return exec();
}

void Tinputdlg::reject()
{
    done(2);
}

void Tinputdlg::done(int result)
{
    lastFocus = focusWidget();
    QDialog::done(result);
}

void Tinputdlg::FormCreate()
{
    me1->setEditMask(QStringLiteral("99h99m99s;1;0"));
    me1->setText(QStringLiteral("000000"));
    me2->setEditMask(QStringLiteral("#99d99m99s;1;0"));
    me2->setText(QStringLiteral("+000000"));
    raTenths = 0;
    decSeconds = 0;
}

void Tinputdlg::me1Change()
{
    const QByteArray text = me1->editText().toLatin1();
    int h = 0;
    int m = 0;
    int s = 0;
    std::sscanf(text.constData(), "%02dh%02dm%02ds", &h, &m, &s);
    raTenths = (h * 3600 + m * 60 + s) * 10;
}

void Tinputdlg::me2Change()
{
    const QByteArray text = me2->editText().toLatin1();
    char c = 0;
    int d = 0;
    int m = 0;
    int s = 0;
    std::sscanf(text.constData(), "%c%02dd%02dm%02ds", &c, &d, &m, &s);
    decSeconds = d * 3600 + m * 60 + s;
    if (c == '-') {
        decSeconds = -decSeconds;
        return;
    }
    if (c == '+') {
        return;
    }
    // A digit, a space or an empty sign position means north: show "+".
    // The new text runs this handler once more, which then finds "+".
    char fixed[32];
    std::snprintf(fixed, sizeof fixed, "%c%02dd%02dm%02ds", '+', d, m, s);
    me2->setText(QString::fromLatin1(fixed));
}
