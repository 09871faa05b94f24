// Arbitrary bytes into the TIFF reader: memory through TIFFClientOpen against a
// stdio stream. Pictures are capped (see imagefuzz.h) so each input stays
// quick.

#include "fuzz/imagefuzz.h"
#include "imageio/decoders_p.h"
#include "imageio/imageloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, imagefuzz::maxDecodedBytes, decodeTiff, [](std::FILE *file, qint64 maxBytes) {
        return imagedecode::readTiff(file, nullptr, 0, maxBytes);
    });
    return 0;
}
