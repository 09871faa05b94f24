// Arbitrary bytes into the FITS reader, the in-memory entry point against the
// stream one. Pictures are capped (see imagefuzz.h) so each input stays quick.
// Debian's cfitsio, as CI links it, has no coverage instrumentation: the
// fuzzer then steers by our code's coverage and catches the library's faults
// through the sanitizers' checks on its memory calls and on signals.
// scripts/fuzz-libs.sh builds an instrumented one for long campaigns.

#include "fuzz/imagefuzz.h"
#include "imageio/fits/fitsreader.h"
#include "imageio/imageloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, imagefuzz::maxDecodedBytes, decodeFits, [](std::FILE *file, qint64 maxBytes) {
        return imagedecode::readFits(file, nullptr, 0, maxBytes);
    });
    return 0;
}
