// The checks of a compressed FITS tile's bytes, before cfitsio decodes them.
#pragma once

// Checks of a compressed FITS tile's bytes, made before cfitsio decodes
// them: its decoders trust the bytes they are given.
//
// RICE_1   cfitsio's decoder (fits_rdecomp, _short, _byte) checks for the
//          end of its input only after each block of pixels; within a block
//          a run of zero bytes or a long code reads on past the buffer (a
//          fuzzed file crashed it). The check follows the decoder's reading,
//          bit for bit, and fails where it would read past the end.
// GZIP     cfitsio inflates a tile into a buffer it grows as needed; the
//          check inflates it once and fails when the output outgrows the
//          tile.

#include <cstddef>
#include <cstdint>

namespace imagedecode::fits {

// Whether the RICE decoder's reading of `pixels` pixels stays within the
// size bytes. bytesPerPixel: cfitsio's BYTEPIX (1, 2, anything else means 4).
bool riceTileWithinInput(const unsigned char *data, std::size_t size, std::int64_t pixels, int blockSize,
                         int bytesPerPixel);
// Whether the bytes inflate completely to no more than maxBytes.
bool gzipTileWithinLimit(const unsigned char *data, std::size_t size, std::uint64_t maxBytes);

} // namespace imagedecode::fits
