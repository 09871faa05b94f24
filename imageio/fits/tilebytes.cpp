// The RICE and GZIP tile checks, following cfitsio's decoders byte for byte.
#include "imageio/fits/tilebytes.h"

#include <bit>
#include <vector>

#include <zlib.h>

namespace imagedecode::fits {

bool riceTileWithinInput(const unsigned char *data, std::size_t size, std::int64_t pixels, int blockSize,
                         int bytesPerPixel)
{
    int fsBits = 5;
    int fsMax = 25;
    std::size_t first = 4;
    if (bytesPerPixel == 1) {
        fsBits = 3;
        fsMax = 6;
        first = 1;
    } else if (bytesPerPixel == 2) {
        fsBits = 4;
        fsMax = 14;
        first = 2;
    }
    const int bBits = 1 << fsBits;

    // The first pixel raw, then the bit buffer's first byte.
    std::size_t pos = first;
    if (size < first + 1)
        return false;
    std::uint32_t b = data[pos++];
    int nbits = 8;
    bool past = false;
    auto next = [&]() -> std::uint32_t {
        if (pos >= size) {
            past = true;
            return 0;
        }
        return data[pos++];
    };

    for (std::int64_t i = 0; i < pixels;) {
        nbits -= fsBits;
        while (nbits < 0) {
            b = (b << 8) | next();
            nbits += 8;
        }
        if (past)
            return false;
        const int fs = int(b >> nbits) - 1;
        b &= (1u << nbits) - 1;
        std::int64_t imax = i + blockSize;
        if (imax > pixels)
            imax = pixels;
        if (fs < 0) {
            i = i < imax ? imax : i;
        } else if (fs == fsMax) {
            for (; i < imax; ++i) {
                int k = bBits - nbits;
                for (k -= 8; k >= 0; k -= 8)
                    b = next();
                if (nbits > 0) {
                    b = next();
                    b &= (1u << nbits) - 1;
                } else {
                    b = 0;
                }
                if (past)
                    return false;
            }
        } else {
            for (; i < imax; ++i) {
                while (b == 0) {
                    nbits += 8;
                    b = next();
                    if (past)
                        return false;
                }
                // b is a single byte here, or fewer bits: below 256.
                nbits = int(std::bit_width(b)) - 1;
                b ^= 1u << nbits;
                nbits -= fs;
                while (nbits < 0) {
                    b = (b << 8) | next();
                    nbits += 8;
                }
                if (past)
                    return false;
                b &= (1u << nbits) - 1;
            }
        }
        // The decoder's own check comes here, after each block; a block
        // size of 0 or less makes no progress and ends at the end of the
        // bytes.
        if (blockSize <= 0 && pos >= size)
            return false;
    }
    return true;
}

bool gzipTileWithinLimit(const unsigned char *data, std::size_t size, std::uint64_t maxBytes)
{
    z_stream z{};
    // Gzip or zlib headers, as cfitsio's inflater accepts.
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        return false;
    std::vector<unsigned char> scratch(64 * 1024);
    z.next_in = const_cast<unsigned char *>(data);
    z.avail_in = uInt(size);
    std::uint64_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        result = inflate(&z, Z_NO_FLUSH);
        produced += scratch.size() - z.avail_out;
        if (produced > maxBytes)
            break;
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END && produced <= maxBytes;
}

} // namespace imagedecode::fits
