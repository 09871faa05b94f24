// The entry points of the BMP, JPEG, PNG and TIFF readers, for the loader and the fuzz targets.
#pragma once

// Internals of the picture readers; not part of the platform's interface.
// The FITS reader's entry point is imageio/fits/fitsreader.h.

#include "imageio/base/bytestream.h"
#include "imageio/deep/picturesamples.h"

#include <QImage>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace imagedecode {

QImage readBmp(ByteStream &stream, qint64 maxImageBytes);
// Reads from file when it is set, else from data/size.
QImage readJpeg(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes);
// kept, when set, receives a 16-bit picture's source samples.
QImage readPng(ByteStream &stream, qint64 maxImageBytes,
               std::shared_ptr<const PictureSamples> *kept = nullptr);
// Reads from file when it is set, else from data/size. kept, when set,
// receives a 16-bit or floating-point picture's source samples.
QImage readTiff(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes,
                std::shared_ptr<const PictureSamples> *kept = nullptr);

} // namespace imagedecode
