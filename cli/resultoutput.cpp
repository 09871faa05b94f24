// Result lines: the centre, the JSON object, the table row and the linear WCS at the centre.
#include "cli/resultoutput.h"

#include "notation/angletext.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

QString parityName(Parity parity)
{
    return parity == Parity::Mirrored ? QStringLiteral("mirrored") : QStringLiteral("normal");
}

// Standard coordinates (degrees) of a sky position on the plane tangent at (ra0, dec0).
void tangentPlane(double ra0, double dec0, const sph &sky, double &xi, double &eta)
{
    const double ra = sky.lon, dec = sky.lat;
    const double cosc = std::sin(dec0) * std::sin(dec) + std::cos(dec0) * std::cos(dec) * std::cos(ra - ra0);
    xi = std::cos(dec) * std::sin(ra - ra0) / cosc / kDegree;
    eta = (std::cos(dec0) * std::sin(dec) - std::sin(dec0) * std::cos(dec) * std::cos(ra - ra0)) / cosc
        / kDegree;
}

} // namespace

FieldCentre centreOf(const SolveReport &report)
{
    FieldCentre centre;
    if (!report.calibration)
        return centre;
    const sph sky = report.calibration->skyAt((report.width - 1) / 2.0, (report.height - 1) / 2.0);
    centre.raDegrees = std::fmod(sky.lon / kDegree + 360, 360);
    centre.decDegrees = sky.lat / kDegree;
    return centre;
}

QString statusName(SolveReport::Status status)
{
    switch (status) {
    case SolveReport::Status::Solved:
        return QStringLiteral("solved");
    case SolveReport::Status::NotSolved:
        return QStringLiteral("not-solved");
    case SolveReport::Status::Unreadable:
        return QStringLiteral("unreadable");
    case SolveReport::Status::Exists:
        return QStringLiteral("exists");
    case SolveReport::Status::Cancelled:
        return QStringLiteral("cancelled");
    case SolveReport::Status::WriteFailed:
        return QStringLiteral("write-failed");
    }
    return QString();
}

QJsonObject jsonOf(const SolveReport &report)
{
    QJsonObject object;
    object[QStringLiteral("file")] = report.file;
    object[QStringLiteral("status")] = statusName(report.status);
    object[QStringLiteral("solved")] = report.solved();
    object[QStringLiteral("reason")] = report.reason.isEmpty() ? QJsonValue() : QJsonValue(report.reason);
    const QJsonValue none;
    if (report.calibration && report.status == SolveReport::Status::Solved) {
        const FieldCentre centre = centreOf(report);
        object[QStringLiteral("ra")] = centre.raDegrees;
        object[QStringLiteral("dec")] = centre.decDegrees;
        object[QStringLiteral("ra_text")]
            = QString::fromStdString(FormatRAPrecise(centre.raDegrees * kDegree));
        object[QStringLiteral("dec_text")]
            = QString::fromStdString(FormatDecPrecise(centre.decDegrees * kDegree));
        object[QStringLiteral("scale")] = report.calibration->scaleArcsecPerPixel();
        object[QStringLiteral("rotation")] = report.calibration->rotationDegrees();
        object[QStringLiteral("parity")] = parityName(report.calibration->parity());
        object[QStringLiteral("model")] = QString::fromStdString(report.calibration->model());
        object[QStringLiteral("rms")] = report.rmsArcsec;
    } else {
        for (const char *key :
             {"ra", "dec", "ra_text", "dec_text", "scale", "rotation", "parity", "model", "rms"})
            object[QLatin1String(key)] = none;
    }
    object[QStringLiteral("stars")] = report.stars;
    object[QStringLiteral("seconds")] = report.seconds;
    object[QStringLiteral("width")] = report.width;
    object[QStringLiteral("height")] = report.height;
    object[QStringLiteral("wcs")]
        = report.solved() && !report.sidecarPath.isEmpty() ? QJsonValue(report.sidecarPath) : none;
    if (!report.fitsCopyPath.isEmpty())
        object[QStringLiteral("fits_copy")] = report.fitsCopyPath;
    return object;
}

QByteArray jsonLine(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray tableHeading()
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9  %10\n")
        .arg(QStringLiteral("status"), -12)
        .arg(QStringLiteral("RA"), -15)
        .arg(QStringLiteral("Dec"), -15)
        .arg(QStringLiteral("″/px"), 8)
        .arg(QStringLiteral("rot°"), 7)
        .arg(QStringLiteral("parity"), -8)
        .arg(QStringLiteral("stars"), 5)
        .arg(QStringLiteral("rms″"), 6)
        .arg(QStringLiteral("s"), 6)
        .arg(QStringLiteral("file"))
        .toUtf8();
}

QByteArray tableRow(const SolveReport &report)
{
    const QString file = report.file;
    if (report.status != SolveReport::Status::Solved || !report.calibration)
        return QStringLiteral("%1 %2 %3  %4: %5\n")
            .arg(statusName(report.status), -12)
            .arg(QString(), -66)
            .arg(report.seconds, 6, 'f', 1)
            .arg(file, report.reason)
            .toUtf8();
    const FieldCentre centre = centreOf(report);
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9  %10\n")
        .arg(statusName(report.status), -12)
        .arg(QString::fromStdString(FormatRAPrecise(centre.raDegrees * kDegree)), -15)
        .arg(QString::fromStdString(FormatDecPrecise(centre.decDegrees * kDegree)), -15)
        .arg(report.calibration->scaleArcsecPerPixel(), 8, 'f', 3)
        .arg(report.calibration->rotationDegrees(), 7, 'f', 2)
        .arg(parityName(report.calibration->parity()), -8)
        .arg(report.stars, 5)
        .arg(report.rmsArcsec, 6, 'f', 2)
        .arg(report.seconds, 6, 'f', 1)
        .arg(file)
        .toUtf8();
}

CentreWcs centreWcsOf(const WcsCalibration &calibration, int width, int height, WcsPixelFrame frame)
{
    CentreWcs wcs;
    const double x = (width - 1) / 2.0, y = (height - 1) / 2.0;
    wcs.crpix1 = (width + 1) / 2.0;
    wcs.crpix2 = (height + 1) / 2.0;
    const sph centre = calibration.skyAt(x, y);
    wcs.crval1 = std::fmod(centre.lon / kDegree + 360, 360);
    wcs.crval2 = centre.lat / kDegree;
    // A step up the FITS rows is a step up the picture in a bottom-up frame.
    const double rowStep = frame.bottomUp ? -1 : 1;
    double xiRight, etaRight, xiLeft, etaLeft, xiUp, etaUp, xiDown, etaDown;
    tangentPlane(centre.lon, centre.lat, calibration.skyAt(x + 1, y), xiRight, etaRight);
    tangentPlane(centre.lon, centre.lat, calibration.skyAt(x - 1, y), xiLeft, etaLeft);
    tangentPlane(centre.lon, centre.lat, calibration.skyAt(x, y + rowStep), xiUp, etaUp);
    tangentPlane(centre.lon, centre.lat, calibration.skyAt(x, y - rowStep), xiDown, etaDown);
    wcs.cd11 = (xiRight - xiLeft) / 2;
    wcs.cd21 = (etaRight - etaLeft) / 2;
    wcs.cd12 = (xiUp - xiDown) / 2;
    wcs.cd22 = (etaUp - etaDown) / 2;
    // ASTAP's reading of the matrix the older way, which its callers take
    // (CROTA2 as the field's orientation, CDELT1's sign for the parity).
    const double sign = wcs.cd11 * wcs.cd22 - wcs.cd12 * wcs.cd21 >= 0 ? 1 : -1;
    wcs.cdelt1 = sign * std::hypot(wcs.cd11, wcs.cd21);
    wcs.cdelt2 = std::hypot(wcs.cd12, wcs.cd22);
    wcs.crota1 = std::atan2(sign * wcs.cd12, wcs.cd22) / kDegree;
    wcs.crota2 = -std::atan2(wcs.cd21, sign * wcs.cd11) / kDegree;
    return wcs;
}
