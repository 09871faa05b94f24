/*
 * Finds the extension's dot with one backward scan, which the reading, replacing and testing of
 * extensions share, so they agree on where a name splits.
 */
#include "platform/fileext.h"

namespace {

// Index of the dot that starts the extension, or -1.
qsizetype extensionStart(const QString &fileName)
{
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == u'.')
            return i;
        if (c == u'/' || c == u'\\' || c == u':')
            return -1;
    }
    return -1;
}

} // namespace

QString extractFileExt(const QString &fileName)
{
    const qsizetype dot = extensionStart(fileName);
    // The last dot counts, so "a.tar.gz" gives ".gz"; a name ending in a dot gives ".", not an
    // empty string.
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString changeFileExt(const QString &fileName, const QString &ext)
{
    const qsizetype dot = extensionStart(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + ext;
}

bool isBitmapFileName(const QString &fileName)
{
    return extractFileExt(fileName).compare(QLatin1String(".BMP"), Qt::CaseInsensitive) == 0;
}
