// Feeds arbitrary bytes to the bitmap reader, once from memory and once
// through a stdio stream (the path files take, with its buffer refills and
// seeks). A PlatformError is a legitimate outcome; anything else that
// escapes, any sanitizer report, a picture of the wrong format or size, or
// the two paths disagreeing is a defect. Pictures are capped at 4 MP.

#include "platform/imagedecode_p.h"
#include "platform/imageloader.h"
#include "platform/platformerror.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr qint64 maxBytes = 16 << 20;

struct Outcome
{
    QImage image;
    std::string error;
};

void check(const Outcome &o)
{
    if (!o.error.empty())
        return;
    if (o.image.isNull() || o.image.format() != QImage::Format_RGB32
        || qint64(o.image.width()) * o.image.height() * 4 > maxBytes)
        std::abort();
    for (int y = 0; y < o.image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(o.image.constScanLine(y));
        for (int x = 0; x < o.image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Outcome memory;
    try {
        memory.image = decodeBmp(data, size, maxBytes);
    } catch (const PlatformError &e) {
        memory.error = e.what();
        if (memory.error.empty())
            std::abort();
    }
    check(memory);

    std::FILE *file = size ? fmemopen(const_cast<std::uint8_t *>(data), size, "rb") : nullptr;
    if (file) {
        Outcome stream;
        try {
            imagedecode::ByteStream bytes(file);
            stream.image = imagedecode::readBmp(bytes, maxBytes);
        } catch (const PlatformError &e) {
            stream.error = e.what();
        }
        std::fclose(file);
        check(stream);
        if (stream.error != memory.error || stream.image != memory.image)
            std::abort();
    }
    return 0;
}
