// WcsExport: the session's calibration written as a .wcs file or into a copy of a FITS picture, through a temporary file.
#include "app/wcsexport.h"

#include "app/interaction.h"
#include "imageio/fits/imagelayout.h"
#include "session/measuringsession.h"
#include "skywcs/wcscalibration.h"
#include "skywcs/wcsexport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSaveFile>
#include <QStatusBar>
#include <QTemporaryFile>

#include <fitsio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

// How long the status bar says where a file went, in milliseconds.
constexpr int kSavedMessageTime = 8000;
// The piece of a picture copied at a time.
constexpr qint64 kCopyChunk = 1 << 20;

// Ends an export by exception, with the translated text as its message; local files clean up after
// themselves as the stack unwinds.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString cfitsioText(int status)
{
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return QStringLiteral("cfitsio %1: %2").arg(status).arg(QString::fromLatin1(text));
}

// Replaces the world coordinates of the picture's HDU in the FITS file at
// `path` by `header`'s cards; "" when done, else cfitsio's reason.
QString writeWcsInto(const QString &path, const std::string &header)
{
    // cfitsio calls share one status: once it is above 0, later calls do nothing, so the first
    // error is the one reported at the end.
    fitsfile *file = nullptr;
    int status = 0;
    // The disk-file opener: no cfitsio filename syntax in folder names.
    if (fits_open_diskfile(&file, QFile::encodeName(path).constData(), READWRITE, &status) > 0)
        return cfitsioText(status);
    QString problem;
    try {
        imagedecode::fits::findImage(file);
    } catch (const std::exception &e) {
        // Kept as text instead of passed on, so that the file is still closed below.
        problem = QString::fromStdString(e.what());
    }
    if (problem.isEmpty()) {
        int count = 0;
        bool checksum = false;
        fits_get_hdrspace(file, &count, nullptr, &status);
        // From the last card back, so the numbers of those left stay put.
        for (int i = count; i >= 1 && status == 0; --i) {
            char record[FLEN_CARD] = {};
            if (fits_read_record(file, i, record, &status) > 0)
                break;
            // The first 8 columns of a card hold its keyword, padding included. CHECKSUM fills all
            // eight, so it can be compared directly.
            const std::string keyword(record, strnlen(record, 8));
            checksum = checksum || keyword == "CHECKSUM";
            if (isWcsKeyword(keyword))
                fits_delete_record(file, i, &status);
        }
        // The header is a run of 80-character cards without line breaks: 240 characters are three
        // cards, at 0, 80 and 160. Copying stops at END, since cfitsio writes that card itself.
        for (std::size_t at = 0; at + 80 <= header.size() && status == 0; at += 80) {
            const std::string card = header.substr(at, 80);
            if (card.compare(0, 8, "END     ") == 0)
                break;
            fits_write_record(file, card.c_str(), &status);
        }
        // A checksum the header had would no longer hold.
        if (checksum && status == 0)
            fits_write_chksum(file, &status);
        if (status > 0)
            problem = cfitsioText(status);
    }
    // Closing gets a status of its own, because it also writes out buffered data and may be the
    // first call to fail. An earlier problem still takes precedence.
    int closing = 0;
    fits_close_file(file, &closing);
    if (problem.isEmpty() && closing > 0)
        problem = cfitsioText(closing);
    return problem;
}

} // namespace

WcsExport::WcsExport(QMainWindow *window, const MeasuringSession &session)
    : QObject(window)
    , m_window(window)
    , m_session(session)
{
    m_saveWcsAction = new QAction(tr("保存 WCS…"), window);
    m_saveWcsAction->setObjectName(QStringLiteral("saveWcsAction"));
    m_saveWcsAction->setStatusTip(tr("把定标写成 FITS WCS 文件（.wcs），供其他天文软件读取"));
    m_saveFitsAction = new QAction(tr("保存带 WCS 的 FITS…"), window);
    m_saveFitsAction->setObjectName(QStringLiteral("saveFitsWithWcsAction"));
    m_saveFitsAction->setStatusTip(tr("另存一份 FITS 图像，文件头写入定标的 WCS"));
    for (QAction *action : {m_saveWcsAction, m_saveFitsAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // New actions are enabled by default, so this sets them to what the session and picture allow.
    update();
}

void WcsExport::setPicture(const QString &path, QSize size, std::string fitsHeader)
{
    m_picturePath = path;
    m_pictureSize = size;
    m_fitsHeader = std::move(fitsHeader);
    update();
}

// Reads the session's state at this moment only, so it has to be called again whenever the
// calibration changes; setPicture() does so itself.
void WcsExport::update()
{
    const bool calibrated = m_session.isCalibrated() && !m_pictureSize.isEmpty();
    m_saveWcsAction->setEnabled(calibrated);
    m_saveFitsAction->setEnabled(calibrated && isFits());
}

void WcsExport::saveWcs(Interaction &interaction)
{
    const Calibration *calibration = m_session.calibration();
    if (!calibration || m_pictureSize.isEmpty())
        return;
    // The suggested name drops only the last extension: m31.r.fits becomes m31.r.wcs in the same
    // folder.
    const QFileInfo picture(m_picturePath);
    const std::optional<QString> chosen = interaction.saveFileName(
        m_window, tr("WCS 文件 (*.wcs)"),
        picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".wcs")));
    if (!chosen)
        return;
    const QString target = *chosen;
    // A .wcs named like the picture itself would replace it.
    const QString original = picture.canonicalFilePath();
    // Canonical paths see through links and "..". A target that does not exist yet has an empty
    // one, so it cannot equal the original's.
    if (!original.isEmpty() && QFileInfo(target).canonicalFilePath() == original)
        fail(tr("不能覆盖原图 %1，请另选文件名").arg(shown(target)));
    // The frame the sidecar is read in (app/picturewcs.cpp).
    const WcsPixelFrame frame
        = isFits() ? fitsPictureFrame(m_fitsHeader, m_pictureSize.height()) : WcsPixelFrame::topDown();
    double rms = 0;
    std::string error;
    const std::string header
        = wcsHeaderOf(*calibration, m_pictureSize.width(), m_pictureSize.height(), frame, &rms, &error);
    // Checked before any file is opened, so a calibration that cannot be expressed leaves an
    // existing target as it was.
    if (header.empty())
        fail(tr("无法把定标写成 WCS：%1").arg(QString::fromStdString(error)));
    const QByteArray bytes = QByteArray::fromStdString(wcsFileOf(header));
    // Writes to a temporary file that replaces the target only in commit(). After a short write
    // commit() is not reached, and the old target survives.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        fail(tr("无法保存 WCS 文件 %1：%2").arg(shown(target), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(tr("无法保存 WCS 文件 %1：%2").arg(shown(target), file.errorString()));
    // The error is added only from 0.0005 up, the point where three decimals stop showing 0.000;
    // 0.0006 reads as 0.001.
    QString message = tr("WCS 已保存到 %1").arg(shown(target));
    // A fitted TAN says how close it is; a copied WCS is exact.
    if (rms >= 0.0005)
        message += tr("（拟合的均方根误差 %1″）").arg(rms, 0, 'f', 3);
    m_window->statusBar()->showMessage(message, kSavedMessageTime);
}

// The picture is copied byte for byte and only the copy's header is edited, so the original is
// opened just for reading. The target name appears only at the final rename.
void WcsExport::saveFitsWithWcs(Interaction &interaction)
{
    const Calibration *calibration = m_session.calibration();
    if (!calibration || m_pictureSize.isEmpty() || !isFits())
        return;
    const QFileInfo picture(m_picturePath);
    const std::optional<QString> chosen = interaction.saveFileName(
        m_window, tr("FITS 文件 (*.fits *.fit *.fts)"),
        picture.dir().filePath(picture.completeBaseName() + QStringLiteral("-wcs.fits")));
    if (!chosen)
        return;
    const QString target = *chosen;
    const QString original = picture.canonicalFilePath();
    if (!original.isEmpty() && QFileInfo(target).canonicalFilePath() == original)
        fail(tr("不能覆盖原图 %1，请另选文件名").arg(shown(target)));
    // No top-down alternative as in saveWcs(), because the guard above lets only FITS pictures
    // through.
    const WcsPixelFrame frame = fitsPictureFrame(m_fitsHeader, m_pictureSize.height());
    double rms = 0;
    std::string error;
    const std::string header
        = wcsHeaderOf(*calibration, m_pictureSize.width(), m_pictureSize.height(), frame, &rms, &error);
    if (header.empty())
        fail(tr("无法把定标写成 WCS：%1").arg(QString::fromStdString(error)));

    QFile source(m_picturePath);
    if (!source.open(QIODevice::ReadOnly))
        fail(tr("无法读取原图 %1：%2").arg(shown(m_picturePath), source.errorString()));
    // Written beside the target and renamed into place when complete.
    const QFileInfo targetInfo(target);
    // Sharing the target's folder keeps both on one file system, which rename(2) requires. The X's
    // are replaced to make a unique name.
    QTemporaryFile copy(targetInfo.absoluteDir().filePath(QStringLiteral(".") + targetInfo.fileName()
                                                          + QStringLiteral(".XXXXXX")));
    if (!copy.open())
        fail(tr("无法保存 FITS 文件 %1：%2").arg(shown(target), copy.errorString()));
    QByteArray chunk;
    // An empty chunk means either the end of the file or a read error; the check after the loop
    // tells them apart.
    while (!(chunk = source.read(kCopyChunk)).isEmpty())
        if (copy.write(chunk) != chunk.size())
            fail(tr("无法保存 FITS 文件 %1：%2").arg(shown(target), copy.errorString()));
    if (source.error() != QFileDevice::NoError)
        fail(tr("无法读取原图 %1：%2").arg(shown(m_picturePath), source.errorString()));
    // Brings out write errors still held in the buffer. The file is then closed because cfitsio
    // opens it again by name.
    if (!copy.flush())
        fail(tr("无法保存 FITS 文件 %1：%2").arg(shown(target), copy.errorString()));
    copy.close();
    const QString problem = writeWcsInto(copy.fileName(), header);
    if (!problem.isEmpty())
        fail(tr("无法保存 FITS 文件 %1：%2").arg(shown(target), problem));
    // Temporary files are created for their owner alone; this gives the result the usual 0644.
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    // rename(2) replaces an existing target in one step.
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(target).constData())
        != 0)
        fail(
            tr("无法保存 FITS 文件 %1：%2").arg(shown(target), QString::fromLocal8Bit(std::strerror(errno))));
    // Left on until the rename has succeeded, so every failure above removes the unfinished copy.
    copy.setAutoRemove(false);
    QString message = tr("带 WCS 的 FITS 已保存到 %1").arg(shown(target));
    // A fitted TAN says how close it is; a copied WCS is exact.
    if (rms >= 0.0005)
        message += tr("（拟合的均方根误差 %1″）").arg(rms, 0, 'f', 3);
    m_window->statusBar()->showMessage(message, kSavedMessageTime);
}
