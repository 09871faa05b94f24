#pragma once

// writeReportFile: writing the report file so that a failure never leaves a truncated one.

#include <QByteArray>
#include <QString>

class QIODevice;

// Writes the report (the memo's text) to path as GBK with CR LF line ends
// (see gbk.h), replacing any file there without asking.
//
// The text goes to a temporary file in the same folder, which takes the
// file's place only once every byte is written and flushed: a failure
// leaves an existing file as it was and no temporary behind.
//
// Throws ReportError:
//  "Cannot create file <path>"  the file cannot be created (missing folder,
//                               no permission, read-only file system, the
//                               path is a folder, an invalid name);
//  "Stream write error"         the text could not be written out in full
//                               (a full disk) or put in place.
void writeReportFile(const QString &path, const QString &text);

// The write step alone: all of bytes to sink, or "Stream write error".
void writeReportBytes(QIODevice &sink, const QByteArray &bytes);
