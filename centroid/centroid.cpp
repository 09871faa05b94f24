// centroidNear: the sky, the stars and the windowed centre of one, through SEP.
#include "centroid/centroid.h"

#include "centroid/windowedcentre.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Source Extractor's defaults where they suit a small patch: a 3 x 3
// pyramid filter, 32 deblending levels down to 0.5 % contrast, cleaning on.
constexpr float kDetectionThreshold = 3.0f; // in noise units, on the filtered picture
constexpr int kMinimumArea = 5;
constexpr float kFilter[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
constexpr int kDeblendLevels = 32;
constexpr double kDeblendContrast = 0.005;
// A found object whose highest sample stands less than this many noise
// units above the sky is taken for noise.
constexpr double kMinimumPeakSnr = 5.0;
// Flat-topped cores count as clipped only this far above the noise.
constexpr double kFlatTopMinimumSnr = 50.0;

struct BackgroundFree
{
    void operator()(sep_bkg *b) const { sep_bkg_free(b); }
};
struct CatalogFree
{
    void operator()(sep_catalog *c) const { sep_catalog_free(c); }
};

sep_image imageOf(const float *data, const std::uint8_t *mask, int width, int height, double noise)
{
    sep_image image{};
    image.data = data;
    image.dtype = SEP_TFLOAT;
    image.mask = mask;
    image.mdtype = SEP_TBYTE;
    image.maskthresh = 0.0;
    image.w = width;
    image.h = height;
    image.noiseval = noise;
    image.noise_type = noise > 0 ? SEP_NOISE_STDDEV : SEP_NOISE_NONE;
    image.gain = 0.0;
    return image;
}

// The smallest rectangle of the patch holding every finite value; empty
// (width 0) when there is none. A patch reaching over the picture's edge
// becomes the part inside it.
SamplePatch finitePart(const SamplePatch &patch)
{
    int left = patch.width, right = -1, top = patch.height, bottom = -1;
    for (int r = 0; r < patch.height; ++r)
        for (int c = 0; c < patch.width; ++c)
            if (std::isfinite(patch.at(c, r))) {
                left = std::min(left, c);
                right = std::max(right, c);
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
    SamplePatch part;
    part.saturationLevel = patch.saturationLevel;
    if (right < 0)
        return part;
    part.width = right - left + 1;
    part.height = bottom - top + 1;
    part.x0 = patch.x0 + left;
    part.y0 = patch.y0 + top;
    part.values.reserve(std::size_t(part.width) * std::size_t(part.height));
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            part.values.push_back(patch.at(c, r));
    return part;
}

} // namespace

std::optional<StarCentre> centroidNear(const SamplePatch &whole, double x, double y, double searchRadius)
{
    if (whole.width <= 0 || whole.height <= 0
        || whole.values.size() != std::size_t(whole.width) * std::size_t(whole.height))
        return std::nullopt;
    // SEP wants most of a background tile to hold values.
    const SamplePatch patch = finitePart(whole);
    const int width = patch.width;
    const int height = patch.height;
    if (width < 3 || height < 3)
        return std::nullopt;
    const std::size_t count = patch.values.size();

    // The sky: one SEP background tile over the whole patch (its clipped
    // mode), NaN left out.
    std::vector<std::uint8_t> mask(count, 0);
    std::size_t valid = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isfinite(patch.values[i]))
            ++valid;
        else
            mask[i] = 1;
    }
    if (valid < std::size_t(kMinimumArea) * 4)
        return std::nullopt;
    const sep_image raw = imageOf(patch.values.data(), mask.data(), width, height, 0);
    sep_bkg *backgroundOut = nullptr;
    if (sep_background(&raw, width, height, 1, 1, 0.0, &backgroundOut) != 0)
        return std::nullopt;
    const std::unique_ptr<sep_bkg, BackgroundFree> backgroundMap(backgroundOut);
    const double background = sep_bkg_global(backgroundMap.get());
    double noise = sep_bkg_globalrms(backgroundMap.get());
    // A noiseless picture still needs a unit to measure against.
    const double noiseFloor = 1e-6 * std::max(1.0, std::fabs(background));
    if (!(noise > noiseFloor))
        noise = noiseFloor;

    // The sky taken off; pixels without a value become sky and stay masked.
    std::vector<float> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = mask[i] ? 0.0f : float(double(patch.values[i]) - background);
    const sep_image image = imageOf(data.data(), mask.data(), width, height, noise);

    sep_catalog *catalogOut = nullptr;
    if (sep_extract(&image, kDetectionThreshold, SEP_THRESH_REL, kMinimumArea, kFilter, 3, 3, SEP_FILTER_CONV,
                    kDeblendLevels, kDeblendContrast, 1, 1.0, &catalogOut)
        != 0)
        return std::nullopt;
    const std::unique_ptr<sep_catalog, CatalogFree> catalog(catalogOut);

    // The object nearest the click, by its isophotal barycentre.
    const double cx = x - patch.x0;
    const double cy = y - patch.y0;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < catalog->nobj; ++i) {
        if (catalog->peak[i] < kMinimumPeakSnr * noise)
            continue;
        const double distance = std::hypot(catalog->x[i] - cx, catalog->y[i] - cy);
        if (distance <= searchRadius && distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return std::nullopt;

    const SegmentedImage segmented(image, *catalog);
    const WindowedCentre centre = windowedCentre(segmented, *catalog, best);
    const double centreX = centre.x;
    const double centreY = centre.y;
    const double windowSigma = centre.windowSigma;

    StarCentre star;
    star.x = centreX + patch.x0;
    star.y = centreY + patch.y0;
    star.background = background;
    star.noise = noise;

    double sum = 0;
    double sumError = 0;
    double area = 0;
    short flag = 0;
    if (sep_sum_circle(&image, centreX, centreY, std::max(3.0, 2 * 2.3548 * windowSigma), 0, 5, 0, &sum,
                       &sumError, &area, &flag)
        == 0)
        star.flux = sum;

    // The highest sample of the star's pixels and how many share it.
    double peak = -std::numeric_limits<double>::infinity();
    int atPeak = 0;
    for (int k = 0; k < catalog->npix[best]; ++k) {
        const double v = patch.values[std::size_t(catalog->pix[best][k])];
        if (v > peak) {
            peak = v;
            atPeak = 1;
        } else if (v == peak) {
            ++atPeak;
        }
    }
    star.peak = peak;
    star.snr = (peak - background) / noise;
    star.saturated = peak >= patch.saturationLevel || (atPeak >= 3 && star.snr >= kFlatTopMinimumSnr);
    return star;
}
