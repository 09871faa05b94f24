#include "widgets/picturepyramid.h"

#include <algorithm>
#include <cstdint>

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

// One row of the next level from two rows of this one (the same row twice
// for the last of an odd height); an odd width's last pixel is a block of
// one column.
void reduceRow(const uint32_t *upper, const uint32_t *lower, int width, uint32_t *out)
{
    const int pairs = width / 2;
    int x = 0;
#if defined(__SSE2__)
    // Four output pixels from eight input columns at a time: the vertical
    // maximum first, then the even and odd columns against each other.
    for (; x + 4 <= pairs; x += 4) {
        const auto *u = reinterpret_cast<const __m128i *>(upper + 2 * x);
        const auto *l = reinterpret_cast<const __m128i *>(lower + 2 * x);
        const __m128 left = _mm_castsi128_ps(_mm_max_epu8(_mm_loadu_si128(u), _mm_loadu_si128(l)));
        const __m128 right = _mm_castsi128_ps(_mm_max_epu8(_mm_loadu_si128(u + 1), _mm_loadu_si128(l + 1)));
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_max_epu8(even, odd));
    }
#endif
    for (; x < pairs; ++x)
        out[x] = brighter(brighter(upper[2 * x], upper[2 * x + 1]), brighter(lower[2 * x], lower[2 * x + 1]));
    if (width % 2 != 0)
        out[pairs] = brighter(upper[width - 1], lower[width - 1]);
}

QImage reduced(const QImage &source)
{
    const int width = source.width();
    const int height = source.height();
    QImage result((width + 1) / 2, (height + 1) / 2, QImage::Format_RGB32);
    if (result.isNull())
        return result;
    for (int y = 0; y < result.height(); ++y) {
        const int upper = 2 * y;
        const int lower = std::min(upper + 1, height - 1);
        reduceRow(reinterpret_cast<const uint32_t *>(source.constScanLine(upper)),
                  reinterpret_cast<const uint32_t *>(source.constScanLine(lower)), width,
                  reinterpret_cast<uint32_t *>(result.scanLine(y)));
    }
    return result;
}

} // namespace

void PicturePyramid::build(const QImage &picture)
{
    m_levels.clear();
    if (picture.isNull() || picture.format() != QImage::Format_RGB32)
        return;
    const QImage *source = &picture;
    while (source->width() > 1 || source->height() > 1) {
        QImage next = reduced(*source);
        // Out of memory: the reductions we have still serve, the smaller
        // zooms fall back to subsampling the last one.
        if (next.isNull())
            break;
        m_levels.push_back(std::move(next));
        source = &m_levels.back();
    }
}

qint64 PicturePyramid::byteCount() const
{
    qint64 bytes = 0;
    for (const QImage &level : m_levels)
        bytes += level.sizeInBytes();
    return bytes;
}
