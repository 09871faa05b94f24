// MosaicSamples, a camera's colour mosaic as a grey picture for measuring and a colour one for the eye.
#pragma once

// Each pixel of the sensor saw one colour (its filter's). The picture keeps
// the sensor's own pixel grid: pixel (x, y) is sensor pixel (x, y) of the
// camera's visible area, so a measured position, or a WCS fitted to one,
// refers to the picture as the camera took it. Its value is a linear grey,
// R + 2G + B, where each of R, G and B is the mean of the pixels of that
// colour among the 3 x 3 around it (5 x 5 when a colour is missing there,
// as at the corner of an odd pattern): on an even sky it is the sum of a
// 2 x 2 Bayer cell, and it is centred on the pixel rather than half a pixel
// off as a plain cell sum would be. The colour shown is those same three
// means, each scaled by the camera's as-shot white balance (for the eye
// only: measured values are never scaled) and by 4, so that a grey sky
// shows at the grey picture's level. A monochrome sensor's picture is its
// pixels as they are.

#include "imageio/deep/picturesamples.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace imagedecode {

class MosaicSamples final : public PictureSamples
{
public:
    // The period of every filter pattern LibRaw describes (Bayer 2 x 2 to
    // 8 x 2, Leaf's 16 x 16, Fujifilm's 6 x 6 X-Trans) divides this.
    static constexpr int kPatternPeriod = 48;
    // channelOf[(y % kPatternPeriod) * kPatternPeriod + x % kPatternPeriod]:
    // 0 red, 1 green, 2 blue; empty for a monochrome sensor.
    using Pattern = std::vector<std::uint8_t>;

    // values: width * height samples, black subtracted, row after row.
    // saturation: the largest value a sensor pixel can give.
    MosaicSamples(int width, int height, std::unique_ptr<std::uint16_t[]> values, Pattern pattern,
                  double saturation, std::array<float, 3> displayBalance);

    void renderThrough(const DisplayStretch &stretch, QImage &image) const override;

    // Red, green and blue as estimated at (x, y), inside the picture.
    std::array<double, 3> colourAt(int x, int y) const;

private:
    double sampleAt(int x, int y, int channel) const override;
    // Sums and counts of each colour among the pixels at most reach away.
    void gather(int x, int y, int reach, std::array<double, 3> &sums, std::array<int, 3> &counts) const;

    // Inside the picture, the 3 x 3 around a pixel has the same colours
    // wherever it lies on the pattern's period: for each place on it, the
    // channel of each of the nine and the weight (1 / that colour's count)
    // it takes, or none where a colour is missing from the nine.
    struct Neighbourhood
    {
        bool complete = false;
        std::array<std::uint8_t, 9> channel{};
        std::array<double, 9> weight{};
    };
    // The same for pixel (x, y) inside the picture, without its bounds checks.
    std::array<double, 3> interiorColourAt(int x, int y, const Neighbourhood &n) const;

    std::unique_ptr<std::uint16_t[]> m_values;
    Pattern m_pattern;
    std::vector<Neighbourhood> m_neighbourhoods;
    std::array<float, 3> m_displayBalance;
};

} // namespace imagedecode
