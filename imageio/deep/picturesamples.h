// PictureSamples, a picture's own values at each pixel, and SamplePatch pieces of them.
#pragma once

// The values of the file behind a display picture, for measuring: a deep
// picture's source samples (BZERO and BSCALE applied, blank pixels NaN,
// TIFF min-is-white turned round as shown) or an 8-bit picture's red,
// green and blue. X and Y are those of the display picture, from its
// top-left corner (FITS rows turned as they are shown).

#include "centroid/samplepatch.h"
#include "imageio/deep/displaystretch.h"

#include <QImage>

#include <vector>

namespace imagedecode {

class PictureSamples
{
public:
    virtual ~PictureSamples() = default;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // 1 (grey) or 3 (red, green, blue).
    int channels() const { return m_channels; }
    // The largest value a sample can hold (65535 for 16-bit data, 255 for
    // 8-bit); infinity for floating-point data.
    double saturationLevel() const { return m_saturationLevel; }

    // The brightness at pixel (x, y): the mean of the channels. NaN for a
    // blank pixel, a row the file did not deliver, or a pixel outside.
    double valueAt(int x, int y) const;
    // One channel's value at (x, y), NaN as valueAt.
    double channelValueAt(int x, int y, int channel) const;

    // The brightness of the width x height pixels from (x0, y0) as floats,
    // NaN outside the picture.
    SamplePatch samplesPatch(int x0, int y0, int width, int height) const;

    // About kStretchSampleSize values of every channel, evenly spread over
    // the picture: what the automatic stretch is decided from, and what
    // the stretch control's presets and histogram are taken from.
    virtual std::vector<float> stretchSample() const;
    // The stretch the reader showed the picture through: the automatic
    // stretch of stretchSample() (an 8-bit picture's is black at 0, white
    // at 255, every level as it is).
    virtual DisplayStretch automaticStretch() const;
    // The display picture as the reader made it, through automaticStretch().
    virtual QImage automaticRendering() const;
    // The display picture (Format_RGB32) with `stretch` applied to each
    // channel alike; blank pixels black. Positions are the picture's.
    QImage renderedThrough(const DisplayStretch &stretch) const;
    // The same into `image`, whose memory is reused when it has the
    // picture's size and format and is not shared (a fresh picture's
    // first touch of its memory can cost more than the rendering); null
    // when there is no memory for it.
    virtual void renderThrough(const DisplayStretch &stretch, QImage &image) const;

protected:
    PictureSamples(int width, int height, int channels, double saturationLevel)
        : m_width(width)
        , m_height(height)
        , m_channels(channels)
        , m_saturationLevel(saturationLevel)
    { }
    // The value of channel at (x, y), both inside the picture.
    virtual double sampleAt(int x, int y, int channel) const = 0;
    // The brightness (valueAt) of the count pixels of row y from x0, all
    // inside the picture, as floats into out: a whole picture's star search
    // reads every pixel twice, where a call per sample costs more than the
    // rest of the search.
    virtual void rowBrightness(int y, int x0, int count, float *out) const;

private:
    int m_width;
    int m_height;
    int m_channels;
    double m_saturationLevel;
};

} // namespace imagedecode
