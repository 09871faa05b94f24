// Arbitrary bytes into the FITS reader, the in-memory entry point against
// the stream one. Pictures are capped at 256K pixels so each input stays quick.
// cfitsio itself is a system library without coverage instrumentation: the
// fuzzer steers by our code's coverage and catches the library's faults
// through the sanitizers' checks on its memory calls and on signals.

#include "fuzz/imagefuzz.h"
#include "imageio/fits/fitsreader.h"
#include "imageio/imageloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, 1 << 20, decodeFits, [](std::FILE *file, qint64 maxBytes) {
        return imagedecode::readFits(file, nullptr, 0, maxBytes);
    });
    return 0;
}
