// Arbitrary bytes into the PNG reader. Pictures are capped at 256K pixels so each
// input stays quick.

#include "fuzz/imagefuzz.h"
#include "imageio/decoders_p.h"
#include "imageio/imageloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, 1 << 20, decodePng, [](std::FILE *file, qint64 maxBytes) {
        imagedecode::ByteStream bytes(file);
        return imagedecode::readPng(bytes, maxBytes);
    });
    return 0;
}
