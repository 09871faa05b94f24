// readRaw, the camera raw reader's entry point for the loader and the fuzz target.
#pragma once

#include "imageio/deep/picturesamples.h"
#include "imageio/raw/camerashot.h"

#include <QImage>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace imagedecode {

// Reads from file when it is set (mapped when it is a regular file, else
// read through), else from data/size, through LibRaw. maxImageBytes: as
// loadSkyImage's decoders take it; it also bounds the mosaic LibRaw
// unpacks. When kept is set, the samples (the grey picture of the mosaic)
// are handed over to it; when shot is set, it receives the file's EXIF.
// LibRaw runs in a child process (forked here); a child that dies is
// "RAW error: LibRaw failed on this file". Other errors: ImageError
// "RAW error: <LibRaw's message>" or "Image too large".
QImage readRaw(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes,
               std::shared_ptr<const PictureSamples> *kept = nullptr, CameraShot *shot = nullptr);

} // namespace imagedecode
