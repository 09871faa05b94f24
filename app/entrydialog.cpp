// EntryDialog: its fixed form, the values read from its fields, and its centred showing.
#include "app/entrydialog.h"

#include "notation/entrytext.h"
#include "widgets/maskedit.h"

#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// The dialog's design font; where "MS Sans Serif" is missing, Qt's font
// matching picks the closest family at the same pixel size.
QFont designFont(int pixels)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

EntryDialog::EntryDialog(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("输入标定星体坐标"));
    setFixedSize(313, 214);
    createControls();
    resetFields();
}

void EntryDialog::createControls()
{
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(79, 180, 75, 25);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(159, 180, 75, 25);

    m_coordinatesBox = new QGroupBox(QStringLiteral("天体坐标"), this);
    m_coordinatesBox->setObjectName(QStringLiteral("coordinatesBox"));
    m_coordinatesBox->setGeometry(22, 16, 195, 89);
    m_coordinatesBox->setFont(designFont(16));

    m_raEdit = new MaskEdit(m_coordinatesBox);
    m_raEdit->setObjectName(QStringLiteral("raEdit"));
    m_raEdit->setGeometry(46, 24, 121, 24);
    m_raEdit->setFont(designFont(13));
    m_decEdit = new MaskEdit(m_coordinatesBox);
    m_decEdit->setObjectName(QStringLiteral("decEdit"));
    m_decEdit->setGeometry(46, 56, 121, 24);
    m_decEdit->setFont(designFont(13));

    m_raLabel = new QLabel(QStringLiteral("赤经"), m_coordinatesBox);
    m_raLabel->setObjectName(QStringLiteral("raLabel"));
    m_raLabel->setGeometry(8, 24, 36, 24);
    m_decLabel = new QLabel(QStringLiteral("赤纬"), m_coordinatesBox);
    m_decLabel->setObjectName(QStringLiteral("decLabel"));
    m_decLabel->setGeometry(8, 56, 36, 24);

    // OK, Cancel, then the two fields.
    setTabOrder(m_okButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_raEdit);
    setTabOrder(m_raEdit, m_decEdit);
    m_okButton->setFocus();
    m_lastFocus = m_okButton;

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_raEdit, &MaskEdit::changed, this, &EntryDialog::updateRaFromText);
    connect(m_decEdit, &MaskEdit::changed, this, &EntryDialog::updateDecFromText);
}

int EntryDialog::exec()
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
    if (m_lastFocus)
        m_lastFocus->setFocus();
    return QDialog::exec();
}

void EntryDialog::done(int result)
{
    m_lastFocus = focusWidget();
    QDialog::done(result);
}

void EntryDialog::resetFields()
{
    // Setting the texts runs the change handlers; the values are then
    // zeroed whatever they computed.
    m_raEdit->setEditMask(QStringLiteral("99h99m99s;1;0"));
    m_raEdit->setText(QStringLiteral("000000"));
    m_decEdit->setEditMask(QStringLiteral("#99d99m99s;1;0"));
    // Anything but "-" on the sign means north and shows "+".
    m_decEdit->setSignPosition(0);
    m_decEdit->setText(QStringLiteral("+000000"));
    m_raTenths = 0;
    m_decSeconds = 0;
}

void EntryDialog::updateRaFromText()
{
    m_raTenths = raTenthsFromText(m_raEdit->editText().toStdString());
}

void EntryDialog::updateDecFromText()
{
    m_decSeconds = decEntryFromText(m_decEdit->editText().toStdString()).decSeconds;
}
