#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>

class MaskEdit;
class QGroupBox;
class QLabel;
class QPushButton;

// The modal dialog in which the user types a reference star's right
// ascension and declination. Both values are recomputed on every change of
// either field, shown or hidden, and kept between showings.
class Tinputdlg : public QDialog
{
    Q_OBJECT

public:
    explicit Tinputdlg(QWidget *parent = nullptr);

    // Shows the dialog modally, centred on the screen. Returns 1 for OK or
    // Enter, 2 for Cancel, Esc or the close box.
    int ShowModal();

    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    MaskEdit *me1 = nullptr;
    MaskEdit *me2 = nullptr;
    QLabel *st3 = nullptr;
    QLabel *st4 = nullptr;
    // Right ascension in tenths of a second of time, 0 to 3624390.
    int32_t raTenths = 0;
    // Declination in seconds of arc, -362439 to 362439, negative south.
    int32_t decSeconds = 0;

public slots:
    void FormCreate();
    void me1Change();
    void me2Change();

    // Esc and the close box end the dialog with 2, like Cancel.
    void reject() override;
    void done(int result) override;

private:
    // The control that had the focus when the dialog was last closed; the
    // next showing starts there again (OK at the first showing).
    QPointer<QWidget> lastFocus;
};
