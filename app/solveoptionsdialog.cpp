// SolveOptionsDialog: its fields, their check, and the options they make.
#include "app/solveoptionsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox *spinBox(QWidget *parent, const char *name, double low, double high, int decimals,
                        const QString &suffix, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

} // namespace

SolveOptionsDialog::SolveOptionsDialog(const QString &camera, const SolveOptions &options, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("solveOptionsDialog"));
    setWindowTitle(tr("解算选项 — %1").arg(camera));

    m_scale = new QComboBox(this);
    m_scale->setObjectName(QStringLiteral("scaleChoice"));
    m_scale->addItems(
        {tr("自动（文件头，或同尺寸图片上次的比例）"), tr("每像素角秒范围"), tr("焦距与像元大小")});
    m_scale->setCurrentIndex(int(options.scale));

    auto *range = new QWidget(this);
    m_rangeRow = range;
    m_scaleLow = spinBox(range, "scaleLow", 0.01, 3600, 3, tr(" ″/像素"), options.scaleLow);
    m_scaleHigh = spinBox(range, "scaleHigh", 0.01, 3600, 3, tr(" ″/像素"), options.scaleHigh);
    auto *rangeLayout = new QHBoxLayout(range);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    rangeLayout->addWidget(m_scaleLow);
    rangeLayout->addWidget(new QLabel(tr("至"), range));
    rangeLayout->addWidget(m_scaleHigh);
    auto *optics = new QWidget(this);
    m_opticsRow = optics;
    m_focalLength = spinBox(optics, "focalLength", 1, 100000, 1, tr(" 毫米"), options.focalLengthMm);
    m_pixelSize = spinBox(optics, "pixelSize", 0.1, 1000, 2, tr(" 微米"), options.pixelSizeUm);
    m_opticsScale = new QLabel(optics);
    m_opticsScale->setObjectName(QStringLiteral("opticsScale"));
    auto *opticsLayout = new QFormLayout(optics);
    opticsLayout->setContentsMargins(0, 0, 0, 0);
    opticsLayout->addRow(tr("焦距"), m_focalLength);
    opticsLayout->addRow(tr("像元（含合并）"), m_pixelSize);
    opticsLayout->addRow(QString(), m_opticsScale);

    m_usePosition = new QCheckBox(tr("按位置提示(&H)"), this);
    m_usePosition->setObjectName(QStringLiteral("usePosition"));
    m_usePosition->setChecked(options.usePosition);
    m_position = new QLineEdit(options.position, this);
    m_position->setObjectName(QStringLiteral("positionHint"));
    m_position->setPlaceholderText(QStringLiteral("05 35 17.3 -05 23 28"));
    m_radius = spinBox(this, "radiusHint", 0.1, 180, 1, tr(" 度"), options.radiusDegrees);
    m_timeLimit = spinBox(this, "timeLimit", 1, 3600, 0, tr(" 秒"), options.timeLimitSeconds);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("solveOptionsProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(tr("像素比例(&S)"), m_scale);
    form->addRow(QString(), range);
    form->addRow(QString(), optics);
    form->addRow(m_usePosition);
    form->addRow(tr("赤经 赤纬(&P)"), m_position);
    form->addRow(tr("半径(&R)"), m_radius);
    form->addRow(tr("时间限制(&T)"), m_timeLimit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);

    connect(m_scale, &QComboBox::currentIndexChanged, this, &SolveOptionsDialog::check);
    for (QDoubleSpinBox *box : {m_scaleLow, m_scaleHigh, m_focalLength, m_pixelSize})
        connect(box, &QDoubleSpinBox::valueChanged, this, &SolveOptionsDialog::check);
    connect(m_usePosition, &QCheckBox::toggled, this, &SolveOptionsDialog::check);
    connect(m_position, &QLineEdit::textChanged, this, &SolveOptionsDialog::check);
    // Typing a position asks for it; clearing it asks for none.
    connect(m_position, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_usePosition->setChecked(!text.trimmed().isEmpty()); });
    check();
}

SolveOptions SolveOptionsDialog::options() const
{
    SolveOptions options;
    options.scale = SolveOptions::Scale(m_scale->currentIndex());
    options.scaleLow = m_scaleLow->value();
    options.scaleHigh = m_scaleHigh->value();
    options.focalLengthMm = m_focalLength->value();
    options.pixelSizeUm = m_pixelSize->value();
    options.usePosition = m_usePosition->isChecked();
    options.position = m_position->text().trimmed();
    options.radiusDegrees = m_radius->value();
    options.timeLimitSeconds = m_timeLimit->value();
    return options;
}

void SolveOptionsDialog::check()
{
    m_rangeRow->setVisible(m_scale->currentIndex() == int(SolveOptions::Scale::Range));
    m_opticsRow->setVisible(m_scale->currentIndex() == int(SolveOptions::Scale::Optics));
    m_opticsScale->setText(tr("= %1″/像素").arg(options().opticsScale(), 0, 'f', 3));
    QString problem;
    if (m_scale->currentIndex() == int(SolveOptions::Scale::Range)
        && m_scaleLow->value() > m_scaleHigh->value())
        problem = tr("比例范围的下限大于上限");
    else if (m_usePosition->isChecked() && !positionDegrees(m_position->text()))
        problem = tr("位置读不出：请输入赤经和赤纬，例如 05 35 17.3 -05 23 28 或 83.822 -5.391");
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}
