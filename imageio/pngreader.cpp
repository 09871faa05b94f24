// PNG through libpng: grey, grey with alpha, RGB, RGBA and palette images
// of every bit depth, interlaced or not. Alpha and transparency are left
// out, and so are gamma and colour profiles: the samples are shown as they
// are. 8 bits per sample and less go straight into the picture's rows as
// they are; 16-bit samples are read whole and go through the display
// stretch.
//
// libpng reports errors through a function that must not return; it
// longjmps back into one of the small guarded functions below, which hold
// only plain data so that no destructor is skipped.

#include "imageio/base/bytestream.h"
#include "imageio/base/imageerror.h"
#include "imageio/base/imagelimits.h"
#include "imageio/base/loadcontrol.h"
#include "imageio/decoders_p.h"
#include "imageio/deep/samplebuffer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <png.h>

namespace imagedecode {

namespace {

struct Failure
{
    std::jmp_buf jump;
    char message[200];
};

void onError(png_structp png, png_const_charp message)
{
    auto *failure = static_cast<Failure *>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "");
    std::longjmp(failure->jump, 1);
}

// Warnings (damaged ancillary chunks and the like) are not reported.
void onWarning(png_structp, png_const_charp)
{ }

void readData(png_structp png, png_bytep out, std::size_t length)
{
    auto *stream = static_cast<ByteStream *>(png_get_io_ptr(png));
    if (stream->read(out, length) != length)
        png_error(png, "the file ends early");
}

struct Header
{
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int passes;
    int channels;
    std::size_t rowBytes;
};

// Chunks that change nothing we show are skipped unread, compressed text
// and colour profiles included.
const png_byte kIgnoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                  "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0tRNS\0zTXt";

bool readHeader(png_structp png, png_infop info, Failure *failure, Header *h)
{
    if (setjmp(failure->jump))
        return false;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, int(sizeof kIgnoredChunks / 5));
    png_read_info(png, info);
    h->width = png_get_image_width(png, info);
    h->height = png_get_image_height(png, info);
    h->bitDepth = png_get_bit_depth(png, info);
    h->colourType = png_get_color_type(png, info);
    return true;
}

// The output rows: 16-bit samples in the machine's order, one (grey) or
// three (RGB) per pixel; or 8-bit pixels laid out as Format_RGB32.
bool setOutput(png_structp png, png_infop info, Failure *failure, Header *h)
{
    if (setjmp(failure->jump))
        return false;
    if (h->colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (h->colourType == PNG_COLOR_TYPE_GRAY && h->bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    png_set_strip_alpha(png);
    if (h->bitDepth == 16) {
        png_set_swap(png);
    } else {
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    h->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    h->channels = png_get_channels(png, info);
    h->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Reads every pass of every row into the rows at base, stride bytes apart.
// *rowsDone counts the rows of the last pass begun that were read whole.
// A cancelled read throws from here, between two rows, where libpng holds
// nothing the handle does not free.
bool readRows(png_structp png, Failure *failure, uchar *base, std::size_t stride, png_uint_32 height,
              int passes, png_uint_32 *rowsDone)
{
    if (setjmp(failure->jump))
        return false;
    for (int pass = 0; pass < passes; ++pass) {
        *rowsDone = 0;
        for (png_uint_32 y = 0; y < height; ++y) {
            if (y % kRowsPerCheckpoint == 0)
                reportLoadProgress(double(pass) * height + y, double(passes) * height);
            png_read_row(png, base + stride * y, nullptr);
            *rowsDone = y + 1;
        }
    }
    return true;
}

// Destroys libpng's structures however the read ends.
class PngHandle
{
public:
    PngHandle()
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_failure, onError, onWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
    }
    ~PngHandle() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    PngHandle(const PngHandle &) = delete;
    PngHandle &operator=(const PngHandle &) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }
    Failure *failure() { return &m_failure; }

private:
    Failure m_failure{};
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

[[noreturn]] void throwPngError(const char *message)
{
    throw ImageError(std::string("PNG error: ") + message);
}

} // namespace

QImage readPng(ByteStream &stream, qint64 maxImageBytes, std::shared_ptr<const PictureSamples> *kept)
{
    PngHandle handle;
    if (!handle.png() || !handle.info())
        throwPngError("out of memory");
    png_structp png = handle.png();
    png_set_read_fn(png, &stream, readData);

    Header h{};
    if (!readHeader(png, handle.info(), handle.failure(), &h)) {
        // A header announcing a huge picture is refused as such even when
        // nothing follows it.
        const png_uint_32 width = png_get_image_width(png, handle.info());
        const png_uint_32 height = png_get_image_height(png, handle.info());
        if (width && height)
            checkImageSize(width, height, maxImageBytes);
        throwPngError(handle.failure()->message);
    }
    QImage image = allocateImage(h.width, h.height, maxImageBytes);
    if (!setOutput(png, handle.info(), handle.failure(), &h))
        throwPngError(handle.failure()->message);

    png_uint_32 rowsDone = 0;
    if (h.bitDepth != 16) {
        if (h.channels != 4 || h.rowBytes != std::size_t(image.bytesPerLine()))
            throwPngError("unexpected row layout");
        // Interlaced passes fill the rows bit by bit; what a file cut short
        // leaves out must be black.
        if (h.passes > 1)
            image.fill(0xff000000u);
        if (!readRows(png, handle.failure(), image.bits(), std::size_t(image.bytesPerLine()), h.height,
                      h.passes, &rowsDone)
            && h.passes == 1) {
            for (png_uint_32 y = rowsDone; y < h.height; ++y) {
                auto *line = reinterpret_cast<std::uint32_t *>(image.scanLine(int(y)));
                std::fill(line, line + h.width, 0xff000000u);
            }
        }
        return image;
    }

    using Samples = SampleBuffer<std::uint16_t>;
    Samples samples(h.width, h.height, h.channels, Samples::Layout::Interleaved, maxImageBytes);
    if (h.rowBytes != std::size_t(h.width) * std::size_t(h.channels) * 2
        || (h.channels != 1 && h.channels != 3))
        throwPngError("unexpected row layout");
    bool complete = false;
    {
        const LoadProgressSpan reading(0, 0.8);
        complete = readRows(png, handle.failure(), reinterpret_cast<uchar *>(samples.row(0)), h.rowBytes,
                            h.height, h.passes, &rowsDone);
    }
    // An interlaced file cut short leaves every row unfinished.
    if (!complete && h.passes > 1)
        throwPngError(handle.failure()->message);
    samples.setRowsReadAll(complete ? h.height : rowsDone);
    auto valueOf = [](std::uint16_t v) { return double(v); };
    const LoadProgressSpan rendering(0.8, 1);
    renderSamples(samples, valueOf, false, image);
    keepSamples(samples, valueOf, false, kept);
    return image;
}

} // namespace imagedecode
