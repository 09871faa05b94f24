#pragma once

// EntryDialog: the modal dialog for a reference star's right ascension and declination.

#include <QDialog>
#include <QPointer>

#include <cstdint>

class MaskEdit;
class QGroupBox;
class QLabel;
class QPushButton;

// The modal dialog in which the user types a reference star's right
// ascension and declination. Both values are recomputed on every change of
// either field, shown or hidden, and kept between showings: the next star
// starts from what was typed last, even before a Cancel. Its children are
// named "raEdit", "decEdit", "okButton" and "cancelButton".
class EntryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EntryDialog(QWidget *parent = nullptr);

    // Shows the dialog modally, centred on the screen, with the focus where
    // it was left (OK the first time). Accepted for OK or Enter, Rejected
    // for Cancel, Esc or the close box.
    int exec() override;

    // Right ascension in tenths of a second of time, 0 to 3624390.
    int32_t raTenths() const { return m_raTenths; }
    // Declination in seconds of arc, -362439 to 362439, negative south.
    int32_t decSeconds() const { return m_decSeconds; }

    void done(int result) override;

private:
    void createControls();
    // Both fields at 00h00m00s and +00d00m00s, both values 0.
    void resetFields();
    // Read the fields only: a field's text is never changed from inside its
    // own changed() (the sign rule is the field's own).
    void updateRaFromText();
    void updateDecFromText();

    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QGroupBox *m_coordinatesBox = nullptr;
    QLabel *m_raLabel = nullptr;
    MaskEdit *m_raEdit = nullptr;
    QLabel *m_decLabel = nullptr;
    MaskEdit *m_decEdit = nullptr;
    int32_t m_raTenths = 0;
    int32_t m_decSeconds = 0;
    // The control that had the focus when the dialog was last closed.
    QPointer<QWidget> m_lastFocus;
};
