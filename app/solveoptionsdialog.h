// SolveOptionsDialog: the scale, position and time limit of the next solves, for one camera.
#pragma once

#include "app/solveoptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

// Shows `options` for the camera named in its title; options() is what
// the user set. Typing a position checks "按位置提示", clearing it unchecks. OK stays disabled, with a line saying why, while the
// position is asked for but does not read or the scale range is reversed.
class SolveOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    SolveOptionsDialog(const QString &camera, const SolveOptions &options, QWidget *parent = nullptr);

    SolveOptions options() const;

private:
    void check();

    QComboBox *m_scale = nullptr;
    QWidget *m_rangeRow = nullptr;
    QWidget *m_opticsRow = nullptr;
    QDoubleSpinBox *m_scaleLow = nullptr;
    QDoubleSpinBox *m_scaleHigh = nullptr;
    QDoubleSpinBox *m_focalLength = nullptr;
    QDoubleSpinBox *m_pixelSize = nullptr;
    QLabel *m_opticsScale = nullptr;
    QCheckBox *m_usePosition = nullptr;
    QLineEdit *m_position = nullptr;
    QDoubleSpinBox *m_radius = nullptr;
    QDoubleSpinBox *m_timeLimit = nullptr;
    QLabel *m_problem = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
