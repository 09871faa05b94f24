// The one table of picture formats: extensions, MIME types and the reader of each.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

// Which reader a picture goes to.
enum class PictureReader { Jpeg, Bmp, Fits, Png, Tiff, Raw };

struct PictureFormat
{
    PictureReader reader;
    // "JPEG", "BMP", "FITS", "PNG", "TIFF", "RAW": the format's own name.
    QString name;
    // Lower case, without the dot; the open dialog offers "*.<extension>"
    // in the table's order.
    QStringList extensions;
    // What the desktop entry and the AppStream metadata announce
    // (packaging/Packaging.cmake; a test keeps the two lists equal).
    QStringList mimeTypes;
};

// JPEG, BMP, FITS, PNG, TIFF, camera raw, in the order the open dialog
// lists them.
const std::vector<PictureFormat> &pictureFormats();

// A name matching no extension of the table is read as JPEG, and fails as
// one when it is something else.
constexpr PictureReader kFallbackReader = PictureReader::Jpeg;

// The reader for path, by its extension alone, in any case.
PictureReader readerForPath(const QString &path);

// The reader a file's first bytes name by their signature (JPEG's SOI
// marker, "BM", FITS's "SIMPLE  =", PNG's eight bytes, TIFF's "II*" or
// "MM*", classic or BigTIFF), or nothing when they name none of them.
// Camera raw files have no signature of their own (most are TIFF inside):
// a raw extension decides, before the content (see imageloader.h).
std::optional<PictureReader> readerForContent(const unsigned char *head, std::size_t size);
// The bytes readerForContent needs at most.
constexpr std::size_t kSignatureBytes = 9;

// The table's name of reader.
QString pictureFormatName(PictureReader reader);
