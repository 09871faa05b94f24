// writeReportFile: a temporary file beside the target, renamed into place once complete.
#include "report/reportwriter.h"

#include "report/gbk.h"
#include "report/reporterror.h"

#include <QIODevice>
#include <QSaveFile>

void writeReportBytes(QIODevice &sink, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = sink.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            throw ReportError("Stream write error");
        done += n;
    }
}

void writeReportFile(const QString &path, const QString &text)
{
    const std::string gbk = toGbk(text);
    const QByteArray bytes(gbk.data(), static_cast<qsizetype>(gbk.size()));

    QSaveFile file(path);
    // Never fall back to writing over the file in place: that is what
    // left a truncated report behind when the disk filled up.
    file.setDirectWriteFallback(false);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly))
        throw ReportError("Cannot create file " + path.toStdString());
    try {
        writeReportBytes(file, bytes);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // commit() flushes, syncs and gives the temporary its name; on failure
    // it removes the temporary and leaves the old file alone. On Linux the
    // temporary is nameless, so a name the folder refuses (too long, say)
    // only shows up here, as a rename error.
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError)
            throw ReportError("Cannot create file " + path.toStdString());
        throw ReportError("Stream write error");
    }
}
