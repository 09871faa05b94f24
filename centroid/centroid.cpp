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
// The threshold stays below this share of the room between the sky and the
// saturation level, but not below SExtractor's default of 1.5 sigma.
constexpr double kLargestThresholdOfRoom = 0.4;
constexpr double kLowestDetectionThreshold = 1.5;
// A found object whose highest sample stands less than this many noise
// units above the sky is taken for noise.
constexpr double kMinimumPeakSnr = 5.0;
// The sky: values beyond this many standard deviations are left out, for
// at most so many rounds; a Gaussian clipped at 3 sigma keeps 97.3 % of its
// variance.
constexpr double kSkyClip = 3.0;
constexpr int kSkyClippingRounds = 10;
constexpr double kClippedSigmaCorrection = 1.0 / 0.98658;
// So many samples at the saturation level make a star at any noise.
constexpr long kMinimumClippedCore = 2;
// Flat-topped cores count as clipped only this far above the noise.
constexpr double kFlatTopMinimumSnr = 50.0;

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

struct Sky
{
    double level = 0;
    double noise = 0;
};

// The sky of a patch and its noise by iterated 3 sigma clipping about the
// median, as SExtractor's background starts: the clipped mean and standard
// deviation (the latter corrected for the clipped tails). A small patch
// around a bright star on a crowded field is a tenth star light or more, and
// SEP's one-tile histogram mode leaves enough of it in to double the noise of
// an 8-bit picture, where a clipped star then stands under 5 sigma.
Sky skyOf(std::vector<float> values)
{
    const auto median = [](std::vector<float> &v) {
        const auto middle = v.begin() + std::ptrdiff_t(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return double(*middle);
    };
    double centre = median(values);
    std::vector<float> deviations(values.size());
    std::transform(values.begin(), values.end(), deviations.begin(),
                   [centre](float v) { return float(std::fabs(v - centre)); });
    double sigma = 1.4826 * median(deviations);
    if (sigma == 0) {
        // Over half the patch at one value: start from the plain spread.
        double sum = 0, sumSquares = 0;
        for (const float v : values) {
            sum += v - centre;
            sumSquares += (v - centre) * (v - centre);
        }
        const double mean = sum / double(values.size());
        sigma = std::sqrt(std::max(0.0, sumSquares / double(values.size()) - mean * mean));
    }
    Sky sky{centre, sigma};
    for (int round = 0; round < kSkyClippingRounds; ++round) {
        double sum = 0, sumSquares = 0;
        std::size_t kept = 0;
        for (const float v : values) {
            const double d = v - centre;
            if (std::fabs(d) <= kSkyClip * sigma) {
                sum += d;
                sumSquares += d * d;
                ++kept;
            }
        }
        if (kept < 2)
            break;
        const double mean = sum / double(kept);
        sky.level = centre + mean;
        sky.noise
            = std::sqrt(std::max(0.0, sumSquares / double(kept) - mean * mean)) * kClippedSigmaCorrection;
        if (sky.noise == 0 || std::fabs(sky.noise - sigma) < 1e-3 * sigma)
            break;
        centre = sky.level;
        sigma = sky.noise;
    }
    return sky;
}

} // namespace

std::optional<StarCentre> centroidNear(const SamplePatch &whole, double x, double y, double searchRadius)
{
    if (whole.width <= 0 || whole.height <= 0
        || whole.values.size() != std::size_t(whole.width) * std::size_t(whole.height))
        return std::nullopt;
    // Only the part inside the picture is searched.
    const SamplePatch patch = finitePart(whole);
    const int width = patch.width;
    const int height = patch.height;
    if (width < 3 || height < 3)
        return std::nullopt;
    const std::size_t count = patch.values.size();

    std::vector<std::uint8_t> mask(count, 0);
    std::vector<float> finite;
    finite.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isfinite(patch.values[i]))
            finite.push_back(patch.values[i]);
        else
            mask[i] = 1;
    }
    if (finite.size() < std::size_t(kMinimumArea) * 4)
        return std::nullopt;
    const Sky sky = skyOf(std::move(finite));
    const double background = sky.level;
    double noise = sky.noise;
    // A noiseless picture still needs a unit to measure against; whole-number
    // samples hold at least their rounding's (1 / sqrt(12)).
    const bool wholeNumbers = std::all_of(patch.values.begin(), patch.values.end(),
                                          [](float v) { return !std::isfinite(v) || v == std::round(v); });
    const double noiseFloor
        = wholeNumbers ? 1 / std::sqrt(12.0) : 1e-6 * std::max(1.0, std::fabs(background));
    if (!(noise > noiseFloor))
        noise = noiseFloor;

    // The sky taken off; pixels without a value become sky and stay masked.
    std::vector<float> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = mask[i] ? 0.0f : float(double(patch.values[i]) - background);
    const sep_image image = imageOf(data.data(), mask.data(), width, height, noise);

    // On a noisy 8-bit picture 3 sigma can be most of the room a star has
    // between the sky and 255: a small clipped star would then stand above
    // it over fewer than kMinimumArea pixels of the filtered picture.
    const double room = patch.saturationLevel - background;
    const double threshold = std::max(kLowestDetectionThreshold * noise,
                                      std::min(kDetectionThreshold * noise, kLargestThresholdOfRoom * room));
    sep_catalog *catalogOut = nullptr;
    if (sep_extract(&image, float(threshold), SEP_THRESH_ABS, kMinimumArea, kFilter, 3, 3, SEP_FILTER_CONV,
                    kDeblendLevels, kDeblendContrast, 1, 1.0, &catalogOut)
        != 0)
        return std::nullopt;
    const std::unique_ptr<sep_catalog, CatalogFree> catalog(catalogOut);

    // The object nearest the click, by its isophotal barycentre, of those
    // with a pixel within the search radius: at a high zoom the radius is
    // smaller than a bright star, whose centre may then lie beyond it.
    const double cx = x - patch.x0;
    const double cy = y - patch.y0;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < catalog->nobj; ++i) {
        const int *const pixels = catalog->pix[i];
        const int *const pixelsEnd = pixels + catalog->npix[i];
        const double distance = std::hypot(catalog->x[i] - cx, catalog->y[i] - cy);
        // Light beyond float's range leaves a barycentre of NaN.
        if (!(distance < bestDistance))
            continue;
        // Noise never clips a whole core, however loud it is against the
        // little room an 8-bit picture leaves a star above its sky.
        const auto isClipped
            = [&](int k) { return double(patch.values[std::size_t(k)]) >= patch.saturationLevel; };
        if (catalog->peak[i] < kMinimumPeakSnr * noise
            && std::count_if(pixels, pixelsEnd, isClipped) < kMinimumClippedCore)
            continue;
        const bool reached = distance <= searchRadius || std::any_of(pixels, pixelsEnd, [&](int k) {
                                 return std::hypot(k % width - cx, k / width - cy) <= searchRadius;
                             });
        if (reached) {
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
