// The one table of picture formats: extensions, MIME types and the reader of each.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Which reader a picture goes to.
enum class PictureReader { Jpeg, Bmp, Fits, Png, Tiff };

struct PictureFormat
{
    PictureReader reader;
    // Lower case, without the dot; the open dialog offers "*.<extension>"
    // in the table's order.
    QStringList extensions;
    // What the desktop entry and the AppStream metadata announce
    // (packaging/Packaging.cmake; a test keeps the two lists equal).
    QStringList mimeTypes;
};

// JPEG, BMP, FITS, PNG, TIFF, in the order the open dialog lists them.
const std::vector<PictureFormat> &pictureFormats();

// A name matching no extension of the table is read as JPEG, and fails as
// one when it is something else.
constexpr PictureReader kFallbackReader = PictureReader::Jpeg;

// The reader for path, by its extension alone, in any case: the content is
// never sniffed.
PictureReader readerForPath(const QString &path);
