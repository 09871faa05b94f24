// pixelValueText: a pixel's own values written for the status bar.
#include "app/pixelvaluetext.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString valueText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // 16-bit and 8-bit samples (and scaled ones that came out whole) whole.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 6);
}

} // namespace

QString pixelValueText(const imagedecode::PictureSamples &samples, int x, int y)
{
    const QString label = QCoreApplication::translate("PixelValue", "值");
    if (samples.channels() == 1)
        return label + QLatin1Char(' ') + valueText(samples.channelValueAt(x, y, 0));
    bool alike = true;
    const double first = samples.channelValueAt(x, y, 0);
    for (int c = 1; c < samples.channels(); ++c) {
        const double v = samples.channelValueAt(x, y, c);
        if (!(v == first || (std::isnan(v) && std::isnan(first))))
            alike = false;
    }
    if (alike)
        return label + QLatin1Char(' ') + valueText(first);
    static const char *const names[] = {"R", "G", "B"};
    QString text = label;
    for (int c = 0; c < samples.channels() && c < 3; ++c)
        text += QStringLiteral(" %1 %2").arg(QLatin1String(names[c]),
                                             valueText(samples.channelValueAt(x, y, c)));
    return text;
}
