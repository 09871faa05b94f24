// astrometryIndexFolders, astrometryIndexFiles, astrometrySolverConfig: astrometry.net's config file read for its index paths.
#include "solving/astrometryindexes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <fitsio.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kLargestConfig = 1 << 20;

// The config's lines as keyword and value, comments and blank lines left out.
QList<std::pair<QString, QString>> configEntries(const QString &configPath)
{
    QList<std::pair<QString, QString>> entries;
    // A fifo or a device would never end; a config is a few lines.
    if (!QFileInfo(configPath).isFile() || QFileInfo(configPath).size() > kLargestConfig)
        return entries;
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream lines(&file);
    QString line;
    while (lines.readLineInto(&line)) {
        const int comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const int space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        if (space < 0)
            entries.append({line, QString()});
        else
            entries.append({line.left(space), line.mid(space + 1).trimmed()});
    }
    return entries;
}

QString fromConfigFolder(const QString &configPath, const QString &path)
{
    return QDir(QFileInfo(configPath).absolutePath()).absoluteFilePath(path);
}

} // namespace

QStringList astrometryIndexFolders(const QString &configPath, const QString &defaultFolder)
{
    QStringList folders;
    for (const auto &[keyword, value] : configEntries(configPath)) {
        if (keyword == QLatin1String("add_path") && !value.isEmpty())
            folders.append(fromConfigFolder(configPath, value));
    }
    if (folders.isEmpty())
        folders.append(defaultFolder);
    return folders;
}

QStringList astrometryIndexFiles(const QString &configPath, const QString &defaultFolder)
{
    QStringList files;
    const QStringList folders = astrometryIndexFolders(configPath, defaultFolder);
    for (const QString &folder : folders) {
        const QDir directory(folder);
        for (const QString &name :
             directory.entryList({QStringLiteral("index-*.fits"), QStringLiteral("index-*.fits.fz")},
                                 QDir::Files | QDir::Readable, QDir::Name))
            files.append(directory.filePath(name));
    }
    // An `index` line names a file, from the search folders or by its path.
    for (const auto &[keyword, value] : configEntries(configPath)) {
        if (keyword != QLatin1String("index") || value.isEmpty())
            continue;
        QStringList candidates{fromConfigFolder(configPath, value)};
        for (const QString &folder : folders)
            candidates.append(QDir(folder).filePath(value));
        for (const QString &candidate : candidates) {
            for (const QString &name : {candidate, candidate + QStringLiteral(".fits")}) {
                if (QFileInfo(name).isFile() && !files.contains(name)) {
                    files.append(name);
                    break;
                }
            }
        }
    }
    return files;
}

QByteArray astrometrySolverConfig(const QString &configPath, const QString &defaultFolder,
                                  const SolverIndexChoice &choice)
{
    QByteArray config;
    for (const auto &[keyword, value] : configEntries(configPath)) {
        if (keyword == QLatin1String("add_path") || keyword == QLatin1String("index")
            || keyword == QLatin1String("autoindex") || keyword == QLatin1String("inparallel"))
            continue;
        config += QFile::encodeName(value.isEmpty() ? keyword : keyword + QLatin1Char(' ') + value) + '\n';
    }
    if (choice.atOnce)
        config += "inparallel\n";
    QStringList files = astrometryIndexFiles(configPath, defaultFolder);
    if (choice.largestQuad > 0)
        files.removeIf([&](const QString &file) {
            const IndexQuadSizes quads = astrometryIndexQuadSizes(file);
            return !(quads.largest > 0) || quads.largest > choice.largestQuad;
        });
    if (choice.widestFirst)
        std::reverse(files.begin(), files.end());
    for (const QString &file : files) {
        const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
        if (!path.contains('\n') && !path.contains('\r'))
            config += "index " + path + '\n';
    }
    return config;
}

IndexQuadSizes astrometryIndexQuadSizes(const QString &indexFile)
{
    IndexQuadSizes sizes;
    // A fifo or a device would never end.
    if (!QFileInfo(indexFile).isFile())
        return sizes;
    fitsfile *file = nullptr;
    int status = 0;
    double lower = 0, upper = 0;
    if (fits_open_file(&file, QFile::encodeName(indexFile).constData(), READONLY, &status) == 0) {
        fits_read_key(file, TDOUBLE, "SCALE_L", &lower, nullptr, &status);
        fits_read_key(file, TDOUBLE, "SCALE_U", &upper, nullptr, &status);
        int closeStatus = 0;
        fits_close_file(file, &closeStatus);
    }
    if (status == 0 && lower > 0 && upper >= lower && std::isfinite(upper))
        sizes = {lower, upper};
    return sizes;
}

IndexQuadSizes astrometryIndexQuadSizes(const QStringList &indexFiles)
{
    IndexQuadSizes sizes;
    for (const QString &path : indexFiles) {
        const IndexQuadSizes quads = astrometryIndexQuadSizes(path);
        if (!(quads.smallest > 0))
            continue;
        sizes.smallest = sizes.smallest > 0 ? std::min(sizes.smallest, quads.smallest) : quads.smallest;
        sizes.largest = std::max(sizes.largest, quads.largest);
    }
    return sizes;
}
