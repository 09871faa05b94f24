// SolveOptions: hints from the user's choices, and their place in the settings per camera.
#include "app/solveoptions.h"

#include "notation/coordinatepair.h"

#include <QSettings>

#include <cmath>

namespace {

// Arcseconds per radian over a thousand: µm over mm.
constexpr double kArcsecPerMicronPerMm = 206.264806247;
constexpr double kOpticsTolerance = 0.1;
const QString kDefaultTimeLimitKey = QStringLiteral("solving/timeLimitSeconds");

QString groupOf(const QString &camera)
{
    return QStringLiteral("solving/cameras/") + camera;
}

double secondsOf(const ExactSeconds &value)
{
    return double(value.scaled) / std::pow(10.0, value.decimals);
}

} // namespace

double SolveOptions::opticsScale() const
{
    return focalLengthMm > 0 ? kArcsecPerMicronPerMm * pixelSizeUm / focalLengthMm : 0;
}

SolveHints SolveOptions::applyTo(SolveHints automatic) const
{
    switch (scale) {
    case Scale::Automatic:
        break;
    case Scale::Range:
        if (scaleLow > 0 && scaleHigh >= scaleLow) {
            automatic.scaleLow = scaleLow;
            automatic.scaleHigh = scaleHigh;
        }
        break;
    case Scale::Optics:
        if (const double arcsec = opticsScale(); arcsec > 0) {
            automatic.scaleLow = arcsec * (1 - kOpticsTolerance);
            automatic.scaleHigh = arcsec * (1 + kOpticsTolerance);
        }
        break;
    }
    if (usePosition) {
        if (const auto degrees = positionDegrees(position)) {
            automatic.raDegrees = degrees->first;
            automatic.decDegrees = degrees->second;
            automatic.radiusDegrees = radiusDegrees;
        }
    }
    return automatic;
}

std::optional<std::pair<double, double>> positionDegrees(const QString &text)
{
    const QByteArray utf8 = text.trimmed().toUtf8();
    const std::optional<CoordinatePair> pair
        = parseCoordinatePair(std::string_view(utf8.constData(), utf8.size()));
    if (!pair || !pair->ra.inRange || !pair->dec.inRange)
        return std::nullopt;
    // Seconds of time and seconds of arc.
    return std::pair(secondsOf(pair->ra.value) / 240, secondsOf(pair->dec.value) / 3600);
}

QString cameraKey(const std::string &fitsHeader, QSize size)
{
    QString camera;
    if (const std::optional<std::string> instrument = headerCardValue(fitsHeader, "INSTRUME"))
        camera = QString::fromStdString(*instrument).simplified();
    // Only letters and digits: a settings key has no room for slashes and the like.
    QString key;
    for (const QChar c : camera)
        key += c.isLetterOrNumber() ? c : QLatin1Char('_');
    const QString dimensions = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    return key.isEmpty() ? dimensions : key + QLatin1Char('_') + dimensions;
}

SolveOptions savedSolveOptions(const QString &camera)
{
    QSettings settings;
    SolveOptions options;
    double general = settings.value(kDefaultTimeLimitKey, options.timeLimitSeconds).toDouble();
    if (!(general >= 1))
        general = options.timeLimitSeconds;
    settings.beginGroup(groupOf(camera));
    const int scale = settings.value(QStringLiteral("scale"), 0).toInt();
    if (scale >= 0 && scale <= int(SolveOptions::Scale::Optics))
        options.scale = SolveOptions::Scale(scale);
    options.scaleLow = settings.value(QStringLiteral("scaleLow"), options.scaleLow).toDouble();
    options.scaleHigh = settings.value(QStringLiteral("scaleHigh"), options.scaleHigh).toDouble();
    options.focalLengthMm = settings.value(QStringLiteral("focalLengthMm"), options.focalLengthMm).toDouble();
    options.pixelSizeUm = settings.value(QStringLiteral("pixelSizeUm"), options.pixelSizeUm).toDouble();
    options.usePosition = settings.value(QStringLiteral("usePosition"), false).toBool();
    options.position = settings.value(QStringLiteral("position")).toString();
    options.radiusDegrees = settings.value(QStringLiteral("radiusDegrees"), options.radiusDegrees).toDouble();
    options.timeLimitSeconds = settings.value(QStringLiteral("timeLimitSeconds"), general).toDouble();
    if (!(options.timeLimitSeconds >= 1))
        options.timeLimitSeconds = general;
    return options;
}

void saveSolveOptions(const QString &camera, const SolveOptions &options)
{
    QSettings settings;
    settings.beginGroup(groupOf(camera));
    settings.setValue(QStringLiteral("scale"), int(options.scale));
    settings.setValue(QStringLiteral("scaleLow"), options.scaleLow);
    settings.setValue(QStringLiteral("scaleHigh"), options.scaleHigh);
    settings.setValue(QStringLiteral("focalLengthMm"), options.focalLengthMm);
    settings.setValue(QStringLiteral("pixelSizeUm"), options.pixelSizeUm);
    settings.setValue(QStringLiteral("usePosition"), options.usePosition);
    settings.setValue(QStringLiteral("position"), options.position);
    settings.setValue(QStringLiteral("radiusDegrees"), options.radiusDegrees);
    settings.setValue(QStringLiteral("timeLimitSeconds"), options.timeLimitSeconds);
}
