// The checks of a tile-compressed image's tile table, before cfitsio decodes a tile.
#pragma once

// A compressed image is a table with one row per tile, each pointing into
// the heap for the tile's compressed bytes. cfitsio allocates whatever a
// row claims before reading a byte of it (a fuzzed file claimed 4 GB in
// 8 KB), and it decompresses a tile whole. So the tiles must lie within the
// picture, every row's claims within the heap and the file, and every
// tile's bytes must pass the checks of tilebytes.h, before any pixel is
// read. Tiles from the first one the file does not hold whole on are black.

#include "imageio/fits/imagelayout.h"

#include <cstdint>

namespace imagedecode::fits {

// The rows of each plane (1 or 3) that come before the first tile the file
// does not hold whole. Throws "FITS error #n" for a table that fails a
// check, "Image too large" for a tile larger than maxBytes / 8 pixels.
// wholeRecordBytes: the file's size down to whole 2880-byte records, the
// part cfitsio can be asked for.
ReadableRowsPerPlane compressedImageRows(fitsfile *file, const ImageLayout &layout, int planes,
                                         qint64 maxBytes, std::uint64_t fileSize,
                                         std::uint64_t wholeRecordBytes);

} // namespace imagedecode::fits
