// readPictureWcs: a picture's sidecar .wcs file or FITS header read into a calibration.
#include "solving/picturewcs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A sidecar holds one FITS header; anything far larger is not one.
constexpr qint64 kSidecarLimit = 1 << 20;

// Marked for lupdate, which sees no tr() outside a QObject.
QString translated(const char *text)
{
    return QCoreApplication::translate("PictureWcs", text);
}

// Whether a header names world coordinates at all (so that its failing is worth telling).
bool mentionsWcs(const std::string &header)
{
    for (std::size_t i = 0; i + 8 <= header.size(); i += 80)
        if (header.compare(i, 6, "CTYPE1") == 0 || header.compare(i, 6, "CRVAL1") == 0)
            return true;
    return false;
}

} // namespace

PictureWcs readPictureWcs(const QString &picturePath, QSize size, const std::string &fitsHeader)
{
    PictureWcs found;
    if (size.isEmpty())
        return found;
    const QFileInfo picture(picturePath);
    const QString sidecarPath = picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".wcs"));
    const bool isFits = !fitsHeader.empty();
    QString sidecarProblem;
    if (QFileInfo(sidecarPath).isFile() && QFileInfo(sidecarPath) != picture) {
        QFile file(sidecarPath);
        if (file.size() > kSidecarLimit || !file.open(QIODevice::ReadOnly)) {
            sidecarProblem = translated(QT_TRANSLATE_NOOP("PictureWcs", "无法读取 WCS 文件 %1"))
                                 .arg(QFileInfo(sidecarPath).fileName());
        } else {
            const QByteArray bytes = file.readAll();
            const WcsPixelFrame frame
                = isFits ? fitsPictureFrame(fitsHeader, size.height()) : WcsPixelFrame::topDown();
            std::string error;
            const QString name = QFileInfo(sidecarPath).fileName();
            found.calibration
                = WcsCalibration::fromHeader(bytes.toStdString(), size.width(), size.height(), frame,
                                             WcsOrigin::Sidecar, &error, name.toStdString());
            if (found.calibration) {
                found.message
                    = translated(QT_TRANSLATE_NOOP("PictureWcs", "已按 WCS 文件 %1 定标")).arg(name);
                return found;
            }
            sidecarProblem = translated(QT_TRANSLATE_NOOP("PictureWcs", "WCS 文件 %1 不可用：%2"))
                                 .arg(name, QString::fromStdString(error));
        }
    }
    if (isFits) {
        std::string error;
        found.calibration = WcsCalibration::fromHeader(fitsHeader, size.width(), size.height(),
                                                       fitsPictureFrame(fitsHeader, size.height()),
                                                       WcsOrigin::FitsHeader, &error);
        if (found.calibration) {
            found.message = translated(QT_TRANSLATE_NOOP("PictureWcs", "已按 FITS 文件头的 WCS 定标"));
            if (!sidecarProblem.isEmpty())
                found.message = sidecarProblem + QStringLiteral("；") + found.message;
            return found;
        }
        if (mentionsWcs(fitsHeader))
            sidecarProblem += (sidecarProblem.isEmpty() ? QString() : QStringLiteral("；"))
                + translated(QT_TRANSLATE_NOOP("PictureWcs", "FITS 文件头的 WCS 不可用：%1"))
                      .arg(QString::fromStdString(error));
    }
    found.message = sidecarProblem;
    return found;
}
