// Checks that the packaging's MIME list, the open dialog and the dispatch all follow the one format table.
#include "imageio/imageloader.h"
#include "imageio/pictureformats.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Takes a copy, so callers keep their own order. Duplicates stay in, so a type listed twice on one
// side only makes the comparison fail.
std::vector<std::string> sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::string> tableMimeTypes()
{
    std::vector<std::string> types;
    for (const PictureFormat &format : pictureFormats())
        for (const QString &type : format.mimeTypes)
            types.push_back(type.toStdString());
    return sorted(types);
}

QString readText(const QString &path)
{
    QFile file(path);
    // Only an EXPECT, so the function goes on after a failed open and returns an empty text, in
    // which the callers' patterns find nothing.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The one file in the configured packaging folder whose name ends in suffix.
QString configuredFile(const QString &suffix)
{
    const QDir dir(QStringLiteral(SIDEREON_PACKAGING_BUILD));
    const QStringList names = dir.entryList({QStringLiteral("*") + suffix}, QDir::Files);
    // With no match the result is an empty string; with several the failure is recorded and the
    // first name is read.
    EXPECT_EQ(names.size(), 1) << suffix.toStdString();
    return names.isEmpty() ? QString() : readText(dir.filePath(names.first()));
}

} // namespace

TEST(PictureFormats, PackagingListsTheTablesMimeTypes)
{
    const QString cmake = readText(QStringLiteral(SIDEREON_PACKAGING_SOURCE "/Packaging.cmake"));
    // Captures everything up to the first closing bracket, line breaks included, so the list may
    // span several lines.
    const QRegularExpressionMatch list
        = QRegularExpression(QStringLiteral("set\\(SIDEREON_MIME_TYPES([^)]*)\\)")).match(cmake);
    ASSERT_TRUE(list.hasMatch());
    std::vector<std::string> types;
    // The captured text starts with the blank after the variable name, so empty parts have to be
    // skipped: " a/b c/d" gives two types.
    for (const QString &type :
         list.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        types.push_back(type.toStdString());
    EXPECT_EQ(sorted(types), tableMimeTypes());
}

TEST(PictureFormats, DesktopEntryAndMetadataAnnounceTheTablesMimeTypes)
{
    // MultilineOption lets ^ and $ match at each line; without it the key would be found only at
    // the very start of the file.
    const QRegularExpressionMatch line
        = QRegularExpression(QStringLiteral("^MimeType=(.*)$"), QRegularExpression::MultilineOption)
              .match(configuredFile(QStringLiteral(".desktop")));
    ASSERT_TRUE(line.hasMatch());
    std::vector<std::string> desktop;
    // A list in a desktop entry usually ends with a semicolon, as in "a/b;c/d;", which would
    // otherwise add an empty type.
    for (const QString &type : line.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        desktop.push_back(type.toStdString());
    EXPECT_EQ(sorted(desktop), tableMimeTypes());

    std::vector<std::string> metainfo;
    auto it = QRegularExpression(QStringLiteral("<mediatype>([^<]*)</mediatype>"))
                  .globalMatch(configuredFile(QStringLiteral(".metainfo.xml")));
    while (it.hasNext())
        metainfo.push_back(it.next().captured(1).toStdString());
    EXPECT_EQ(sorted(metainfo), tableMimeTypes());
}

TEST(PictureFormats, DialogOffersEveryExtensionOfTheTable)
{
    QStringList patterns;
    for (const PictureFormat &format : pictureFormats())
        for (const QString &extension : format.extensions)
            patterns.append(QStringLiteral("*.") + extension);
    // Compared unsorted, so the dialog must also keep the table's order.
    EXPECT_EQ(pictureFilePatterns(), patterns);
}

TEST(PictureFormats, ExtensionDecidesTheReaderInAnyCase)
{
    for (const PictureFormat &format : pictureFormats())
        for (const QString &extension : format.extensions) {
            // No such files are created, so the name alone has to decide.
            EXPECT_EQ(readerForPath(QStringLiteral("/sky/a.") + extension), format.reader);
            EXPECT_EQ(readerForPath(QStringLiteral("a.") + extension.toUpper()), format.reader);
        }
    // Only the last extension counts: "gz" decides here, not the "fits" before it.
    EXPECT_EQ(readerForPath(QStringLiteral("sky.fits.gz")), kFallbackReader);
    EXPECT_EQ(readerForPath(QStringLiteral("sky")), kFallbackReader);
}
