// Arbitrary bytes into the bitmap reader. Pictures are capped (see imagefuzz.h)
// so each input stays quick.

#include "fuzz/imagefuzz.h"
#include "imageio/decoders_p.h"
#include "imageio/imageloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, imagefuzz::maxDecodedBytes, decodeBmp, [](std::FILE *file, qint64 maxBytes) {
        imagedecode::ByteStream bytes(file, imagefuzz::streamBufferSize);
        return imagedecode::readBmp(bytes, maxBytes);
    });
    return 0;
}
