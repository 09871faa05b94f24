// SampleBuffer, a deep picture's source samples, and their rendering through the stretch.
#pragma once

// The source samples of a picture deeper than 8 bits (one grey channel or
// red, green, blue), held from reading until the display picture is made
// from them, or kept for measuring (keepSamples). Rows are in the file's order; each channel knows how many
// of its rows the file actually delivered, and rows past that are shown
// black.

#include "imageio/base/imagelimits.h"
#include "imageio/base/loadcontrol.h"
#include "imageio/deep/displaystretch.h"
#include "imageio/deep/picturesamples.h"

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace imagedecode {

template<class T>
class SampleBuffer
{
public:
    enum class Layout { Interleaved, Planar };

    // Refuses ("Image too large") a buffer of more than maxBytes (negative:
    // imageByteLimit()), before allocating it. The samples start out
    // undefined; rowsRead() is 0 for every channel.
    SampleBuffer(qint64 width, qint64 height, int channels, Layout layout, qint64 maxBytes)
        : m_width(width)
        , m_height(height)
        , m_channels(channels)
        , m_rowsRead(std::size_t(channels), 0)
    {
        if (maxBytes < 0)
            maxBytes = imageByteLimit();
        const qint64 perPixel = qint64(sizeof(T)) * channels;
        if (width <= 0 || height <= 0 || width > maxBytes / perPixel / height)
            throwTooLarge(width, height);
        const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(channels);
        // Default-initialised: every sample is written by the reader before
        // it is looked at, so the memory is not cleared first.
        m_data.reset(new (std::nothrow) T[count]);
        if (!m_data)
            throwTooLarge(width, height);
        if (layout == Layout::Interleaved) {
            m_pixelStride = channels;
            m_rowStride = std::size_t(width) * std::size_t(channels);
            m_channelStride = 1;
        } else {
            m_pixelStride = 1;
            m_rowStride = std::size_t(width);
            m_channelStride = std::size_t(width) * std::size_t(height);
        }
    }

    qint64 width() const { return m_width; }
    qint64 height() const { return m_height; }
    int channels() const { return m_channels; }
    // Samples of one channel along a row are pixelStride() apart.
    std::size_t pixelStride() const { return m_pixelStride; }

    T *row(qint64 r, int channel = 0)
    {
        return m_data.get() + std::size_t(r) * m_rowStride + std::size_t(channel) * m_channelStride;
    }
    const T *row(qint64 r, int channel = 0) const
    {
        return m_data.get() + std::size_t(r) * m_rowStride + std::size_t(channel) * m_channelStride;
    }

    qint64 rowsRead(int channel) const { return m_rowsRead[std::size_t(channel)]; }
    void setRowsRead(int channel, qint64 rows) { m_rowsRead[std::size_t(channel)] = rows; }
    void setRowsReadAll(qint64 rows) { std::fill(m_rowsRead.begin(), m_rowsRead.end(), rows); }

    void release() { m_data.reset(); }

private:
    qint64 m_width;
    qint64 m_height;
    int m_channels;
    std::size_t m_pixelStride = 1;
    std::size_t m_rowStride = 0;
    std::size_t m_channelStride = 0;
    std::vector<qint64> m_rowsRead;
    std::unique_ptr<T[]> m_data;
};

// About this many values, evenly spread over the rows each channel has,
// decide the stretch; reading them costs little next to the picture.
constexpr std::size_t kStretchSampleSize = 100003;

// The values the stretch for the samples is decided from, valueOf(sample)
// giving each one's value (NaN for a blank pixel).
template<class T, class ValueOf>
std::vector<float> stretchSampleOf(const SampleBuffer<T> &samples, ValueOf valueOf)
{
    std::vector<float> sample;
    sample.reserve(kStretchSampleSize);
    const qint64 width = samples.width();
    const std::size_t perChannel = kStretchSampleSize / std::size_t(samples.channels()) + 1;
    for (int c = 0; c < samples.channels(); ++c) {
        const std::uint64_t total = std::uint64_t(width) * std::uint64_t(samples.rowsRead(c));
        if (total == 0)
            continue;
        const std::uint64_t count = std::min<std::uint64_t>(total, perChannel);
        for (std::uint64_t k = 0; k < count; ++k) {
            // k * total / count, split so that no product leaves 64 bits.
            const std::uint64_t index = k * (total / count) + k * (total % count) / count;
            const qint64 r = qint64(index / std::uint64_t(width));
            const qint64 x = qint64(index % std::uint64_t(width));
            sample.push_back(float(valueOf(samples.row(r, c)[std::size_t(x) * samples.pixelStride()])));
        }
    }
    return sample;
}

// The automatic stretch for the samples.
template<class T, class ValueOf>
DisplayStretch stretchFor(const SampleBuffer<T> &samples, ValueOf valueOf)
{
    std::vector<float> sample = stretchSampleOf(samples, valueOf);
    return DisplayStretch::fromSample(sample);
}

// Fills image (width x height of the samples, Format_RGB32) from the
// samples through `stretch`. bottomUp: the first row of the samples is the
// lowest row of the picture.
template<class T, class ValueOf>
void renderSamplesThrough(const SampleBuffer<T> &samples, ValueOf valueOf, bool bottomUp,
                          const DisplayStretch &stretch, QImage &image)
{
    const qint64 width = samples.width();
    const qint64 height = samples.height();
    const std::size_t step = samples.pixelStride();
    // Every row starts here: the checkpoint of a read cancelled meanwhile.
    auto lineOf = [&](qint64 r) {
        if (r % kRowsPerCheckpoint == 0)
            reportLoadProgress(double(r), double(height));
        return reinterpret_cast<std::uint32_t *>(image.scanLine(int(bottomUp ? height - 1 - r : r)));
    };
    constexpr std::uint32_t black = 0xff000000u;

    // Integer samples go through a table with one entry per possible
    // sample, unless the picture has fewer samples than that.
    constexpr std::size_t entries = std::size_t(1) << (8 * sizeof(T));
    const bool direct
        = std::is_floating_point_v<
              T> || std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(samples.channels()) < entries;
    if (direct) {
        for (qint64 r = 0; r < height; ++r) {
            std::uint32_t *out = lineOf(r);
            if (samples.channels() == 1) {
                if (r >= samples.rowsRead(0)) {
                    std::fill(out, out + width, black);
                    continue;
                }
                const T *src = samples.row(r);
                for (qint64 x = 0; x < width; ++x) {
                    const int grey = stretch.level(valueOf(src[std::size_t(x) * step]));
                    out[x] = qRgb(grey, grey, grey);
                }
            } else {
                std::fill(out, out + width, black);
                for (int c = 0; c < 3; ++c) {
                    if (r >= samples.rowsRead(c))
                        continue;
                    const T *src = samples.row(r, c);
                    const int shift = 16 - 8 * c;
                    for (qint64 x = 0; x < width; ++x)
                        out[x] |= std::uint32_t(stretch.level(valueOf(src[std::size_t(x) * step]))) << shift;
                }
            }
        }
    } else if constexpr (!std::is_floating_point_v<T>) {
        using Index = std::make_unsigned_t<T>;
        std::vector<std::uint32_t> table(entries);
        for (std::size_t i = 0; i < entries; ++i)
            table[i] = stretch.level(valueOf(static_cast<T>(static_cast<Index>(i))));
        if (samples.channels() == 1) {
            for (std::uint32_t &t : table)
                t = qRgb(int(t), int(t), int(t));
            for (qint64 r = 0; r < height; ++r) {
                std::uint32_t *out = lineOf(r);
                if (r >= samples.rowsRead(0)) {
                    std::fill(out, out + width, black);
                    continue;
                }
                const T *src = samples.row(r);
                for (qint64 x = 0; x < width; ++x)
                    out[x] = table[static_cast<Index>(src[std::size_t(x) * step])];
            }
        } else {
            for (qint64 r = 0; r < height; ++r) {
                std::uint32_t *out = lineOf(r);
                const T *red = r < samples.rowsRead(0) ? samples.row(r, 0) : nullptr;
                const T *green = r < samples.rowsRead(1) ? samples.row(r, 1) : nullptr;
                const T *blue = r < samples.rowsRead(2) ? samples.row(r, 2) : nullptr;
                if (red && green && blue) {
                    for (qint64 x = 0; x < width; ++x) {
                        const std::size_t i = std::size_t(x) * step;
                        out[x] = qRgb(int(table[static_cast<Index>(red[i])]),
                                      int(table[static_cast<Index>(green[i])]),
                                      int(table[static_cast<Index>(blue[i])]));
                    }
                    continue;
                }
                std::fill(out, out + width, black);
                const T *planes[3] = {red, green, blue};
                for (int c = 0; c < 3; ++c) {
                    if (!planes[c])
                        continue;
                    const int shift = 16 - 8 * c;
                    for (qint64 x = 0; x < width; ++x)
                        out[x] |= table[static_cast<Index>(planes[c][std::size_t(x) * step])] << shift;
                }
            }
        }
    }
}

// Fills image from the samples through their automatic stretch.
template<class T, class ValueOf>
void renderSamples(const SampleBuffer<T> &samples, ValueOf valueOf, bool bottomUp, QImage &image)
{
    renderSamplesThrough(samples, valueOf, bottomUp, stretchFor(samples, valueOf), image);
}

// A SampleBuffer kept after its display picture is made: its values as
// valueOf gives them, with the display's X and Y (bottomUp as for
// renderSamples). Rows the file did not deliver are NaN.
template<class T, class ValueOf>
class BufferSamples final : public PictureSamples
{
public:
    BufferSamples(SampleBuffer<T> &&samples, ValueOf valueOf, bool bottomUp)
        : PictureSamples(int(samples.width()), int(samples.height()), samples.channels(),
                         saturationOf(valueOf))
        , m_samples(std::move(samples))
        , m_valueOf(valueOf)
        , m_bottomUp(bottomUp)
    { }

    std::vector<float> stretchSample() const override { return stretchSampleOf(m_samples, m_valueOf); }

    void renderThrough(const DisplayStretch &stretch, QImage &image) const override
    {
        const QSize size(int(m_samples.width()), int(m_samples.height()));
        if (image.size() != size || image.format() != QImage::Format_RGB32)
            image = QImage(size, QImage::Format_RGB32);
        if (!image.isNull())
            renderSamplesThrough(m_samples, m_valueOf, m_bottomUp, stretch, image);
    }

private:
    double sampleAt(int x, int y, int channel) const override
    {
        const qint64 r = m_bottomUp ? m_samples.height() - 1 - y : y;
        if (r >= m_samples.rowsRead(channel))
            return std::numeric_limits<double>::quiet_NaN();
        return m_valueOf(m_samples.row(r, channel)[std::size_t(x) * m_samples.pixelStride()]);
    }
    void rowBrightness(int y, int x0, int count, float *out) const override
    {
        const qint64 r = m_bottomUp ? m_samples.height() - 1 - y : y;
        const int channels = m_samples.channels();
        const std::size_t stride = m_samples.pixelStride();
        for (int c = 0; c < channels; ++c)
            if (r >= m_samples.rowsRead(c)) {
                std::fill(out, out + count, std::numeric_limits<float>::quiet_NaN());
                return;
            }
        // As valueAt sums and divides.
        for (int i = 0; i < count; ++i) {
            const std::size_t at = std::size_t(x0 + i) * stride;
            if (channels == 1) {
                out[i] = float(double(m_valueOf(m_samples.row(r)[at])));
                continue;
            }
            double sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += m_valueOf(m_samples.row(r, c)[at]);
            out[i] = float(sum / channels);
        }
    }

    // The largest value the type can give through valueOf (either end of
    // its range, as min-is-white turns it round); floats have none.
    static double saturationOf(ValueOf valueOf)
    {
        if constexpr (std::is_floating_point_v<T>) {
            return std::numeric_limits<double>::infinity();
        } else {
            const double low = valueOf(std::numeric_limits<T>::min());
            const double high = valueOf(std::numeric_limits<T>::max());
            if (std::isnan(high))
                return low;
            if (std::isnan(low))
                return high;
            return std::max(low, high);
        }
    }

    SampleBuffer<T> m_samples;
    ValueOf m_valueOf;
    bool m_bottomUp;
};

// Hands samples over to *kept, when kept is set, without copying them.
template<class T, class ValueOf>
void keepSamples(SampleBuffer<T> &samples, ValueOf valueOf, bool bottomUp,
                 std::shared_ptr<const PictureSamples> *kept)
{
    if (kept)
        *kept = std::make_shared<BufferSamples<T, ValueOf>>(std::move(samples), valueOf, bottomUp);
}

} // namespace imagedecode
