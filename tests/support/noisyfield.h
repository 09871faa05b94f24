#pragma once

// Noisy 8-bit star fields as a camera's JPEG holds them before compression:
// the sky at grey 72 with Gaussian noise, bright stars clipped at 255, each
// well apart from the next. The truth the JPEG centroid tests measure against.

#include "support/syntheticsky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace noisyfield {

inline constexpr int kWidth = 580;
inline constexpr int kHeight = 400;
inline constexpr double kSky = 72;
// Stars lie at least this many pixels apart and 8 from the edges.
inline constexpr double kSpacing = 12;

struct Star
{
    double x = 0; // true centre, picture pixels, pixel centres at whole numbers
    double y = 0;
    double fwhm = 2.5;
    double height = 1000; // the Gaussian's height above the sky, grey levels
};

// `count` bright stars at random places: FWHM 2 to 3.6 pixels, 600 to 3500
// grey levels high, clipped at 255 over 2 to 32 pixels.
inline std::vector<Star> scatterStars(int count, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> px(8, kWidth - 9), py(8, kHeight - 9);
    std::uniform_real_distribution<double> fwhm(2.0, 3.6), height(600, 3500);
    std::vector<Star> stars;
    while (int(stars.size()) < count) {
        const Star s{px(rng), py(rng), fwhm(rng), height(rng)};
        if (std::all_of(stars.begin(), stars.end(),
                        [&](const Star &o) { return std::hypot(o.x - s.x, o.y - s.y) >= kSpacing; }))
            stars.push_back(s);
    }
    return stars;
}

// The field's samples, `components` to a pixel (1 grey, 3 RGB), rows from
// the top: the stars integrated over each pixel by 4 x 4 sub-samples, each
// component with Gaussian noise of its own, rounded and clipped to 0..255.
inline std::vector<uint8_t> render(const std::vector<Star> &stars, double noise, unsigned seed,
                                   int components = 1)
{
    std::vector<double> field(std::size_t(kWidth) * kHeight, kSky);
    for (const Star &s : stars) {
        const double sigma = s.fwhm / 2.3548200450309493;
        const int reach = int(std::ceil(6 * sigma)) + 1;
        const int sx = int(std::lround(s.x)), sy = int(std::lround(s.y));
        for (int y = std::max(0, sy - reach); y <= std::min(kHeight - 1, sy + reach); ++y)
            for (int x = std::max(0, sx - reach); x <= std::min(kWidth - 1, sx + reach); ++x)
                field[std::size_t(y) * kWidth + std::size_t(x)]
                    += s.height * syntheticsky::pixelMean(x, y, s.x, s.y, sigma);
    }
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    std::vector<uint8_t> samples(field.size() * std::size_t(components));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i]
            = uint8_t(std::clamp(std::lround(field[i / std::size_t(components)] + gauss(rng)), 0L, 255L));
    return samples;
}

} // namespace noisyfield
