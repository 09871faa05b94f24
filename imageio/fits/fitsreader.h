// readFits, the FITS reader's entry point for the loader and the fuzz target.
#pragma once

#include "imageio/deep/picturesamples.h"

#include <QImage>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace imagedecode {

// The text key (QImage::text) a FITS picture cut short carries: how many
// rows of each plane the file delivered; the rest are black.
inline constexpr char kRowsDeliveredKey[] = "sidereon.rowsDelivered";

// Reads from file when it is set (cfitsio opens it anew by its descriptor),
// else from data/size. maxImageBytes: as loadSkyImage's decoders take it.
// When kept is set, the source samples are handed over to it; when header
// is set, it receives the picture's HDU header as 80-character cards
// (a tile-compressed image's as the image it holds).
QImage readFits(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes,
                std::shared_ptr<const PictureSamples> *kept = nullptr, std::string *header = nullptr);

} // namespace imagedecode
