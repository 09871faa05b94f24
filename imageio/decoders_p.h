// The entry points of the BMP, JPEG, PNG and TIFF readers, for the loader and the fuzz targets.
#pragma once

// Internals of the picture readers; not part of the platform's interface.
// The FITS reader's entry point is imageio/fits/fitsreader.h.

#include "imageio/base/bytestream.h"

#include <QImage>

#include <cstddef>
#include <cstdio>

namespace imagedecode {

QImage readBmp(ByteStream &stream, qint64 maxImageBytes);
// Reads from file when it is set, else from data/size.
QImage readJpeg(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes);
QImage readPng(ByteStream &stream, qint64 maxImageBytes);
// Reads from file when it is set, else from data/size.
QImage readTiff(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes);

} // namespace imagedecode
