// The window's geometry and the open-fitted choice in QSettings.
#include "app/windowsettings.h"

#include <QSettings>
#include <QWidget>

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kReportShiftKey = QStringLiteral("window/reportShift");
const QString kOpenFittedKey = QStringLiteral("view/openPicturesFitted");

} // namespace

bool restoreWindowGeometry(QWidget *window, int *reportShift)
{
    const QSettings settings;
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    // Qt moves a window left on a screen that is gone back onto one there is.
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return false;
    *reportShift = settings.value(kReportShiftKey, 0).toInt();
    return true;
}

void rememberWindowGeometry(const QWidget *window, int reportShift)
{
    QSettings settings;
    settings.setValue(kGeometryKey, window->saveGeometry());
    settings.setValue(kReportShiftKey, reportShift);
}

bool picturesOpenFitted()
{
    return QSettings().value(kOpenFittedKey, false).toBool();
}

void setPicturesOpenFitted(bool fitted)
{
    QSettings().setValue(kOpenFittedKey, fitted);
}
