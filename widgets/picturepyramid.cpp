// PicturePyramid: halving a picture level by level, the brightest pixel of each block kept.
#include "widgets/picturepyramid.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Channel by channel, the brighter of two 0xAARRGGBB pixels.
uint32_t brighter(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t channel = std::max((a >> shift) & 0xFFu, (b >> shift) & 0xFFu);
        result |= channel << shift;
    }
    return result;
}

// into[x] = brighter(into[x], row[x]) for the whole row.
void brightenRow(uint32_t *into, const uint32_t *row, int width)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4) {
        auto *out = reinterpret_cast<__m128i *>(into + x);
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
        _mm_storeu_si128(out, _mm_max_epu8(_mm_loadu_si128(out), in));
    }
#endif
    for (; x < width; ++x)
        into[x] = brighter(into[x], row[x]);
}

// Halves a row of `width` pixels (at least 2) into width / 2: pixels in
// pairs, the last output pixel taking a third one when the width is odd.
void halveRow(const uint32_t *row, int width, uint32_t *out)
{
    const int pairs = width / 2;
    int x = 0;
#if defined(__SSE2__)
    // Four output pixels from eight input ones: even against odd columns.
    for (; x + 4 <= pairs; x += 4) {
        const auto *in = reinterpret_cast<const __m128i *>(row + 2 * x);
        const __m128 left = _mm_castsi128_ps(_mm_loadu_si128(in));
        const __m128 right = _mm_castsi128_ps(_mm_loadu_si128(in + 1));
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_max_epu8(even, odd));
    }
#endif
    for (; x < pairs; ++x)
        out[x] = brighter(row[2 * x], row[2 * x + 1]);
    if (width % 2 != 0)
        out[pairs - 1] = brighter(out[pairs - 1], row[width - 1]);
}

QImage halved(const QImage &source)
{
    const int width = source.width();
    const int height = source.height();
    QImage result(width / 2, height / 2, QImage::Format_RGB32);
    if (result.isNull())
        return result;
    // The brightest of the block's rows first, then of its columns.
    std::vector<uint32_t> rows(static_cast<std::size_t>(width));
    for (int y = 0; y < result.height(); ++y) {
        const int first = 2 * y;
        const int end = y + 1 == result.height() ? height : first + 2;
        const auto *line = reinterpret_cast<const uint32_t *>(source.constScanLine(first));
        std::copy(line, line + width, rows.begin());
        for (int row = first + 1; row < end; ++row)
            brightenRow(rows.data(), reinterpret_cast<const uint32_t *>(source.constScanLine(row)), width);
        halveRow(rows.data(), width, reinterpret_cast<uint32_t *>(result.scanLine(y)));
    }
    return result;
}

} // namespace

int PicturePyramid::levelsFor(QSize size)
{
    int levels = 0;
    // Sizes round down, as halved() has them.
    for (int width = size.width(), height = size.height(); width >= 2 && height >= 2; width /= 2, height /= 2)
        ++levels;
    return levels;
}

void PicturePyramid::build(const QImage &picture)
{
    m_levels.clear();
    buildUpTo(picture, levelsFor(picture.size()));
}

bool PicturePyramid::buildUpTo(const QImage &picture, int level)
{
    if (picture.isNull() || picture.format() != QImage::Format_RGB32)
        return true;
    const QImage *source = m_levels.empty() ? &picture : &m_levels.back();
    while (levelCount() < level && source->width() >= 2 && source->height() >= 2) {
        QImage next = halved(*source);
        // Out of memory: the reductions we have still serve, the smaller
        // zooms fall back to subsampling the last one.
        if (next.isNull())
            return false;
        m_levels.push_back(std::move(next));
        source = &m_levels.back();
    }
    return true;
}

qint64 PicturePyramid::byteCount() const
{
    qint64 bytes = 0;
    for (const QImage &level : m_levels)
        bytes += level.sizeInBytes();
    return bytes;
}
