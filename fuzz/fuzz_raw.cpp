// Arbitrary bytes into the camera raw reader: LibRaw's open_buffer from
// memory against the same bytes read through a stdio stream. Pictures are
// capped (see imagefuzz.h), and so is the mosaic LibRaw may unpack.

#include "fuzz/imagefuzz.h"
#include "imageio/imageloader.h"
#include "imageio/raw/rawreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, imagefuzz::maxDecodedBytes, decodeRaw, [](std::FILE *file, qint64 maxBytes) {
        return imagedecode::readRaw(file, nullptr, 0, maxBytes);
    });
    return 0;
}
