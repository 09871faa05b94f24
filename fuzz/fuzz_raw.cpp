// Arbitrary bytes into the camera raw reader: LibRaw's open_buffer from
// memory against the same bytes read through a stdio stream. Pictures are
// capped (see imagefuzz.h), and so is the mosaic LibRaw may unpack.

#include "fuzz/imagefuzz.h"
#include "imageio/imageloader.h"
#include "imageio/raw/rawreader.h"

// The reader clears what LibRaw's child allocates through glibc's malloc
// (M_PERTURB), which ASan's allocator does not honour; its own fill does
// the same here. Every input forks LibRaw's child, whose cost grows with
// this process's memory: a small quarantine keeps it small.
extern "C" const char *__asan_default_options()
{
    return "malloc_fill_byte=0:max_malloc_fill_size=268435456:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    imagefuzz::run(data, size, imagefuzz::maxDecodedBytes, decodeRaw, [](std::FILE *file, qint64 maxBytes) {
        return imagedecode::readRaw(file, nullptr, 0, maxBytes);
    });
    return 0;
}
