#pragma once

// Synthetic star fields at a known gnomonic world coordinate system: the
// truth the accuracy tests and benchmarks measure the program against.
// Written from the textbook formulas, apart from the program's own models.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace syntheticsky {

inline constexpr long double kPi = 3.14159265358979323846264338327950288L;
inline constexpr double kDegree = double(kPi / 180);
inline constexpr double kArcsec = double(kPi / 648000);

// A true TAN world coordinate system. Picture pixels: x right, y down,
// pixel centres at whole numbers. North is up and east left (normal parity)
// before the rotation, which turns the sky counter-clockwise on the picture.
struct TrueWcs
{
    double ra0 = 0; // tangent point, radians
    double dec0 = 0;
    double centreX = 0; // pixel of the tangent point
    double centreY = 0;
    double scale = 1 * kArcsec; // radians per pixel
    double rotation = 0; // radians
    bool mirrored = false; // east right instead of left

    // Standard coordinates (xi east, eta north, radians on the tangent plane).
    void standardOf(double x, double y, long double &xi, long double &eta) const
    {
        const long double dx = (x - centreX) * (long double)scale;
        const long double dy = -(y - centreY) * (long double)scale; // y grows down
        const long double c = std::cos((long double)rotation), s = std::sin((long double)rotation);
        long double u = c * dx - s * dy; // picture right, turned
        const long double v = s * dx + c * dy;
        if (!mirrored)
            u = -u; // east is left
        xi = u;
        eta = v;
    }

    void skyAt(double x, double y, double &ra, double &dec) const
    {
        long double xi, eta;
        standardOf(x, y, xi, eta);
        const long double sd = std::sin((long double)dec0), cd = std::cos((long double)dec0);
        const long double denom = cd - eta * sd;
        long double a = std::atan2(xi, denom) + ra0;
        a = std::fmod(a, 2 * kPi);
        if (a < 0)
            a += 2 * kPi;
        ra = double(a);
        dec = double(std::atan2(sd + eta * cd, std::sqrt(xi * xi + denom * denom)));
    }

    // The pixel of (ra, dec); false on the far side of the sky.
    bool pixelAt(double ra, double dec, double &x, double &y) const
    {
        const long double sd = std::sin((long double)dec0), cd = std::cos((long double)dec0);
        const long double da = (long double)ra - ra0;
        const long double cosc
            = sd * std::sin((long double)dec) + cd * std::cos((long double)dec) * std::cos(da);
        if (cosc <= 0)
            return false;
        long double u = std::cos((long double)dec) * std::sin(da) / cosc;
        const long double v
            = (cd * std::sin((long double)dec) - sd * std::cos((long double)dec) * std::cos(da)) / cosc;
        if (!mirrored)
            u = -u;
        const long double c = std::cos((long double)rotation), s = std::sin((long double)rotation);
        const long double dx = c * u + s * v; // inverse rotation
        const long double dy = -s * u + c * v;
        x = double(centreX + dx / scale);
        y = double(centreY - dy / scale);
        return true;
    }
};

// Angle between two sky positions, radians (haversine: exact for small angles).
inline double separation(double ra1, double dec1, double ra2, double dec2)
{
    const long double s1 = std::sin(((long double)dec2 - dec1) / 2);
    const long double s2 = std::sin(((long double)ra2 - ra1) / 2);
    const long double h = s1 * s1 + std::cos((long double)dec1) * std::cos((long double)dec2) * s2 * s2;
    return double(2 * std::asin(std::sqrt(std::min<long double>(1, h))));
}

// The mean over pixel (x, y) of a Gaussian of height 1 and standard
// deviation `sigma` centred at (cx, cy), by 4 × 4 sub-samples.
inline double pixelMean(int x, int y, double cx, double cy, double sigma)
{
    double sum = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const double dx = x - 0.375 + 0.25 * i - cx;
            const double dy = y - 0.375 + 0.25 * j - cy;
            sum += std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
        }
    return sum / 16;
}

struct Star
{
    double x = 0, y = 0; // true centre
    double flux = 0; // total counts above the sky
};

// A 16-bit field: sky background plus Gaussian stars (FWHM in pixels),
// Gaussian noise of `noise` counts, clipped to 0..65535, row-major, y down.
inline std::vector<uint16_t> render(int width, int height, const std::vector<Star> &stars, double fwhm,
                                    double sky, double noise, uint32_t seed)
{
    std::vector<double> field(std::size_t(width) * height, sky);
    const double sigma = fwhm / 2.3548200450309493;
    const int reach = int(std::ceil(5 * sigma)) + 1;
    for (const Star &star : stars) {
        const double peak = star.flux / (2 * double(kPi) * sigma * sigma);
        const int x0 = int(std::floor(star.x)), y0 = int(std::floor(star.y));
        for (int y = std::max(0, y0 - reach); y <= std::min(height - 1, y0 + reach); ++y)
            for (int x = std::max(0, x0 - reach); x <= std::min(width - 1, x0 + reach); ++x)
                field[std::size_t(y) * width + x] += peak * pixelMean(x, y, star.x, star.y, sigma);
    }
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, noise);
    std::vector<uint16_t> samples(field.size());
    for (std::size_t i = 0; i < field.size(); ++i)
        samples[i] = uint16_t(std::clamp(std::lround(field[i] + gauss(random)), 0L, 65535L));
    return samples;
}

} // namespace syntheticsky
