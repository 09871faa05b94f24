// WcsExport: the window's Save WCS and Save FITS with WCS actions, writing the session's calibration for other programs.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <string>

class Interaction;
class MeasuringSession;
class QAction;
class QMainWindow;

// Owns "保存 WCS…" (the calibration as a FITS WCS header file, astrometry.net's
// .wcs, beside the picture by default) and "保存带 WCS 的 FITS…" (a copy of a
// FITS picture with the WCS in the header of its picture's HDU). Both are
// enabled only while the session is calibrated, the second only for a FITS
// picture. Files are written through a temporary file beside the target and
// renamed into place; the picture, the report and the session stay as they
// are. Where a file went is said in the window's status bar; a failure is
// thrown (its Chinese text names the file) for the window's error box.
class WcsExport : public QObject
{
    Q_OBJECT

public:
    // Adds both actions to `window` (not yet to a menu).
    WcsExport(QMainWindow *window, const MeasuringSession &session);

    QAction *saveWcsAction() const { return m_saveWcsAction; }
    QAction *saveFitsAction() const { return m_saveFitsAction; }

    // The picture shown: its path, size in pixels and FITS header ("" for
    // other pictures; an empty size for none).
    void setPicture(const QString &path, QSize size, std::string fitsHeader);
    // The session changed: enables the actions to match.
    void update();

    // The actions' work, the file asked for through `interaction`.
    void saveWcs(Interaction &interaction);
    void saveFitsWithWcs(Interaction &interaction);

private:
    bool isFits() const { return !m_fitsHeader.empty(); }

    QMainWindow *m_window;
    const MeasuringSession &m_session;
    QAction *m_saveWcsAction = nullptr;
    QAction *m_saveFitsAction = nullptr;
    QString m_picturePath;
    QSize m_pictureSize;
    std::string m_fitsHeader;
};
