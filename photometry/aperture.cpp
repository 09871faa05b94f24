// measureAperture through SEP's exact circular sums, the sky by clipped statistics of the annulus.
#include "photometry/aperture.h"

// SEP is a C library whose header declares no C linkage.
extern "C" {
#include <sep.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The annulus's values, then its mean and σ after clipping at 3 σ until
// nothing more goes (at most ten rounds).
struct ClippedSky
{
    double mean = 0;
    double sigma = 0;
    int count = 0;
};

ClippedSky clippedSky(std::vector<double> values)
{
    ClippedSky sky;
    for (int round = 0; round < 10 && values.size() >= 3; ++round) {
        long double sum = 0;
        for (const double v : values)
            sum += v;
        const long double mean = sum / values.size();
        long double squares = 0;
        for (const double v : values)
            squares += (v - mean) * (v - mean);
        const double sigma = double(std::sqrt(squares / (values.size() - 1)));
        sky = {double(mean), sigma, int(values.size())};
        const std::size_t before = values.size();
        std::erase_if(values, [&](double v) { return std::abs(v - double(mean)) > 3 * sigma; });
        if (values.size() == before)
            break;
    }
    return sky;
}

// SEP's view of `data`, a patch's size of floats, with the masked pixels
// (mask > 0, or none) and a noise σ (0: none).
sep_image imageOf(const float *data, const std::uint8_t *mask, const SamplePatch &patch, double noise)
{
    sep_image image{};
    image.data = data;
    image.mask = mask;
    image.dtype = SEP_TFLOAT;
    image.mdtype = SEP_TBYTE;
    image.w = patch.width;
    image.h = patch.height;
    image.noiseval = noise;
    image.noise_type = noise > 0 ? SEP_NOISE_STDDEV : SEP_NOISE_NONE;
    image.maskthresh = 0;
    return image;
}

// SEP's detection, as the star search makes it: 3 σ over 5 pixels, filtered,
// deblended, a peak of 5 σ at least.
constexpr double kThreshold = 3;
constexpr int kMinimumArea = 5;
constexpr double kMinimumPeak = 5;
const float kFilter[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};

// Whether an object other than the star at (cx, cy) (patch coordinates)
// has its centre within `radius` of it: the star's own light lies within
// `core` of its centre, and whatever SEP finds beyond that is another's.
bool hasNeighbourWithin(const SamplePatch &patch, const std::vector<std::uint8_t> &mask, bool anyMasked,
                        double sky, double noise, double cx, double cy, double radius, double core)
{
    if (!(noise > 0))
        return false;
    std::vector<float> data(patch.values.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::isnan(patch.values[i]) ? 0.0f : float(double(patch.values[i]) - sky);
    const sep_image image = imageOf(data.data(), anyMasked ? mask.data() : nullptr, patch, noise);
    sep_catalog *catalog = nullptr;
    if (sep_extract(&image, kThreshold, SEP_THRESH_REL, kMinimumArea, kFilter, 3, 3, SEP_FILTER_CONV, 32,
                    0.005, 1, 1.0, &catalog)
        != 0)
        return false;
    bool found = false;
    for (int i = 0; i < catalog->nobj && !found; ++i) {
        if (catalog->peak[i] < kMinimumPeak * noise)
            continue;
        const double d = std::hypot(catalog->x[i] - cx, catalog->y[i] - cy);
        found = d > core && d <= radius;
    }
    sep_catalog_free(catalog);
    return found;
}

} // namespace

ApertureRadii radiiForFwhm(double fwhm, double apertureFactor, double innerFactor, double outerFactor)
{
    return {apertureFactor * fwhm, innerFactor * fwhm, outerFactor * fwhm};
}

ApertureMeasurement measureAperture(const SamplePatch &patch, double x, double y, const ApertureRadii &radii,
                                    const CameraResponse &camera)
{
    ApertureMeasurement result;
    const double cx = x - patch.x0;
    const double cy = y - patch.y0;

    // The sky: pixels whose centre lies in the annulus.
    std::vector<double> annulus;
    const int reach = int(std::ceil(radii.annulusOuter)) + 1;
    const double inner2 = radii.annulusInner * radii.annulusInner;
    const double outer2 = radii.annulusOuter * radii.annulusOuter;
    for (int py = int(std::floor(cy)) - reach; py <= int(std::ceil(cy)) + reach; ++py)
        for (int px = int(std::floor(cx)) - reach; px <= int(std::ceil(cx)) + reach; ++px) {
            const double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            if (d2 < inner2 || d2 > outer2 || px < 0 || py < 0 || px >= patch.width || py >= patch.height)
                continue;
            const float v = patch.at(px, py);
            if (!std::isnan(v))
                annulus.push_back(v);
        }
    const ClippedSky sky = clippedSky(std::move(annulus));
    result.sky = sky.mean;
    result.skyNoise = sky.sigma;
    result.skyPixels = sky.count;
    result.noSky = sky.count < 8;

    // The aperture, exact overlap of pixel squares and circle; NaN pixels
    // masked, which SEP reports.
    std::vector<std::uint8_t> mask(patch.values.size(), 0);
    bool anyMasked = false;
    for (std::size_t i = 0; i < patch.values.size(); ++i)
        if (std::isnan(patch.values[i])) {
            mask[i] = 1;
            anyMasked = true;
        }
    const sep_image image = imageOf(patch.values.data(), anyMasked ? mask.data() : nullptr, patch, 0);
    double sum = 0, sumError = 0, area = 0;
    short flag = 0;
    if (sep_sum_circle(&image, cx, cy, radii.aperture, 0, 0, 0, &sum, &sumError, &area, &flag) != 0) {
        result.truncated = true;
        return result;
    }
    result.area = area;
    result.truncated = (flag & (SEP_APER_TRUNC | SEP_APER_HASMASKED | SEP_APER_ALLMASKED)) != 0;
    result.flux = sum - result.sky * area;

    // The sky's noise over the aperture, the sky level's own uncertainty
    // spread over it, and the star's photons.
    const double skyVariance = result.skyNoise * result.skyNoise;
    double variance = area * skyVariance;
    if (sky.count > 0)
        variance += area * area * skyVariance / sky.count;
    if (camera.gain > 0 && result.flux > 0)
        variance += result.flux / camera.gain;
    result.fluxError = std::sqrt(variance);

    // Clipped pixels.
    const double r2 = radii.aperture * radii.aperture;
    for (int py = int(std::floor(cy - radii.aperture)); py <= int(std::ceil(cy + radii.aperture)); ++py)
        for (int px = int(std::floor(cx - radii.aperture)); px <= int(std::ceil(cx + radii.aperture)); ++px) {
            if (px < 0 || py < 0 || px >= patch.width || py >= patch.height
                || (px - cx) * (px - cx) + (py - cy) * (py - cy) > r2)
                continue;
            const float v = patch.at(px, py);
            if (!std::isnan(v) && (v >= camera.saturation || v >= patch.saturationLevel))
                result.saturated = true;
        }
    // A neighbour whose core (a FWHM around its centre) reaches into the
    // aperture adds its light; one nearer than that SEP cannot tell apart.
    const double fwhm = radii.aperture / 1.5;
    result.crowded = !result.noSky
        && hasNeighbourWithin(patch, mask, anyMasked, result.sky, result.skyNoise, cx, cy,
                              radii.aperture + fwhm, fwhm);
    return result;
}
