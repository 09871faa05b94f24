// Arbitrary bytes into the JPEG decoder. Pictures are capped (see imagefuzz.h)
// so each input stays quick.

#include "fuzz/imagefuzz.h"
#include "imageio/decoders_p.h"
#include "imageio/imageloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, imagefuzz::maxDecodedBytes, decodeJpeg, [](std::FILE *file, qint64 maxBytes) {
        return imagedecode::readJpeg(file, nullptr, 0, maxBytes);
    });
    return 0;
}
