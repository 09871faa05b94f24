// The picture format table and the lookup of a file's reader by its extension or its signature.
#include "imageio/pictureformats.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <initializer_list>

const std::vector<PictureFormat> &pictureFormats()
{
    static const std::vector<PictureFormat> formats = {
        {PictureReader::Jpeg,
         QStringLiteral("JPEG"),
         {QStringLiteral("jpg"), QStringLiteral("jpeg")},
         {QStringLiteral("image/jpeg")}},
        {PictureReader::Bmp, QStringLiteral("BMP"), {QStringLiteral("bmp")}, {QStringLiteral("image/bmp")}},
        {PictureReader::Fits,
         QStringLiteral("FITS"),
         {QStringLiteral("fits"), QStringLiteral("fit"), QStringLiteral("fts"), QStringLiteral("fz")},
         {QStringLiteral("image/fits"), QStringLiteral("application/fits")}},
        {PictureReader::Png, QStringLiteral("PNG"), {QStringLiteral("png")}, {QStringLiteral("image/png")}},
        {PictureReader::Tiff,
         QStringLiteral("TIFF"),
         {QStringLiteral("tif"), QStringLiteral("tiff")},
         {QStringLiteral("image/tiff")}},
        // The cameras most photograph the sky with; LibRaw reads many more,
        // under these names or renamed to one of them.
        {PictureReader::Raw,
         QStringLiteral("RAW"),
         {QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"), QStringLiteral("arw"),
          QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("pef"),
          QStringLiteral("dng")},
         {QStringLiteral("image/x-canon-cr2"), QStringLiteral("image/x-canon-cr3"),
          QStringLiteral("image/x-nikon-nef"), QStringLiteral("image/x-sony-arw"),
          QStringLiteral("image/x-fuji-raf"), QStringLiteral("image/x-olympus-orf"),
          QStringLiteral("image/x-panasonic-rw2"), QStringLiteral("image/x-pentax-pef"),
          QStringLiteral("image/x-adobe-dng")}},
    };
    return formats;
}

PictureReader readerForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const PictureFormat &format : pictureFormats())
        for (const QString &extension : format.extensions)
            if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
                return format.reader;
    return kFallbackReader;
}

std::optional<PictureReader> readerForContent(const unsigned char *head, std::size_t size)
{
    const auto startsWith = [&](std::initializer_list<unsigned char> signature) {
        return size >= signature.size() && std::equal(signature.begin(), signature.end(), head);
    };
    if (startsWith({0xFF, 0xD8, 0xFF}))
        return PictureReader::Jpeg;
    if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return PictureReader::Png;
    // 42 is a classic TIFF, 43 a BigTIFF; libtiff reads both.
    if (startsWith({'I', 'I', 42, 0}) || startsWith({'M', 'M', 0, 42}) || startsWith({'I', 'I', 43, 0})
        || startsWith({'M', 'M', 0, 43}))
        return PictureReader::Tiff;
    // A FITS file's first card is SIMPLE with its value indicator in column 9.
    if (size >= kSignatureBytes && std::memcmp(head, "SIMPLE  =", kSignatureBytes) == 0)
        return PictureReader::Fits;
    if (startsWith({'B', 'M'}))
        return PictureReader::Bmp;
    return std::nullopt;
}

QString pictureFormatName(PictureReader reader)
{
    for (const PictureFormat &format : pictureFormats())
        if (format.reader == reader)
            return format.name;
    return QString();
}
