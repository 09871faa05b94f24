// The picture format table and the lookup of a file's reader by its extension.
#include "imageio/pictureformats.h"

#include <QFileInfo>

const std::vector<PictureFormat> &pictureFormats()
{
    static const std::vector<PictureFormat> formats = {
        {PictureReader::Jpeg,
         {QStringLiteral("jpg"), QStringLiteral("jpeg")},
         {QStringLiteral("image/jpeg")}},
        {PictureReader::Bmp, {QStringLiteral("bmp")}, {QStringLiteral("image/bmp")}},
        {PictureReader::Fits,
         {QStringLiteral("fits"), QStringLiteral("fit"), QStringLiteral("fts"), QStringLiteral("fz")},
         {QStringLiteral("image/fits"), QStringLiteral("application/fits")}},
        {PictureReader::Png, {QStringLiteral("png")}, {QStringLiteral("image/png")}},
        {PictureReader::Tiff,
         {QStringLiteral("tif"), QStringLiteral("tiff")},
         {QStringLiteral("image/tiff")}},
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
