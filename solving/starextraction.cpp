// extractStars: SEP's background map and extraction over a whole picture, ranked by flux.
#include "solving/starextraction.h"

#include "centroid/windowedcentre.h"
#include "imageio/deep/picturesamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr double kBinnedPixelLimit = 25e6;
constexpr int kBackgroundTile = 64;
constexpr float kDetectionThreshold = 3.0f;
constexpr int kMinimumArea = 5;
constexpr float kFilter[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
constexpr int kDeblendLevels = 32;
constexpr double kDeblendContrast = 0.005;

struct BackgroundFree
{
    void operator()(sep_bkg *b) const { sep_bkg_free(b); }
};
struct CatalogFree
{
    void operator()(sep_catalog *c) const { sep_catalog_free(c); }
};

} // namespace

std::vector<DetectedStar> extractStars(const imagedecode::PictureSamples &samples, int maxStars)
{
    const int fullWidth = samples.width();
    const int fullHeight = samples.height();
    if (fullWidth < 8 || fullHeight < 8 || maxStars <= 0)
        return {};
    const double pixels = double(fullWidth) * double(fullHeight);
    const int bin = pixels > kBinnedPixelLimit ? int(std::ceil(std::sqrt(pixels / kBinnedPixelLimit))) : 1;
    const int width = fullWidth / bin;
    const int height = fullHeight / bin;

    // The picture's values, binned by averaging, a strip of rows at a time;
    // blank pixels are masked.
    std::vector<float> data(std::size_t(width) * std::size_t(height), 0.0f);
    std::vector<std::uint8_t> mask(data.size(), 0);
    for (int row = 0; row < height; ++row) {
        const SamplePatch strip = samples.samplesPatch(0, row * bin, width * bin, bin);
        for (int column = 0; column < width; ++column) {
            double sum = 0;
            int count = 0;
            for (int j = 0; j < bin; ++j)
                for (int i = 0; i < bin; ++i) {
                    const float value = strip.at(column * bin + i, j);
                    if (std::isfinite(value)) {
                        sum += value;
                        ++count;
                    }
                }
            const std::size_t at = std::size_t(row) * width + column;
            if (count > 0)
                data[at] = float(sum / count);
            else
                mask[at] = 1;
        }
    }

    sep_image image{};
    image.data = data.data();
    image.dtype = SEP_TFLOAT;
    image.mask = mask.data();
    image.mdtype = SEP_TBYTE;
    image.w = width;
    image.h = height;
    image.noise_type = SEP_NOISE_NONE;
    sep_bkg *backgroundOut = nullptr;
    if (sep_background(&image, std::min(kBackgroundTile, width), std::min(kBackgroundTile, height), 3, 3, 0.0,
                       &backgroundOut)
        != 0)
        return {};
    const std::unique_ptr<sep_bkg, BackgroundFree> background(backgroundOut);
    if (sep_bkg_subarray(background.get(), data.data(), SEP_TFLOAT) != 0)
        return {};
    double noise = sep_bkg_globalrms(background.get());
    const double level = std::fabs(sep_bkg_global(background.get()));
    // A noiseless picture still needs a unit to measure against.
    if (!(noise > 1e-6 * std::max(1.0, level)))
        noise = 1e-6 * std::max(1.0, level);
    image.noiseval = noise;
    image.noise_type = SEP_NOISE_STDDEV;

    // Room for large stars and busy fields; SEP's default pixel stack is small.
    sep_set_extract_pixstack(std::max<std::size_t>(300000, data.size() / 4));
    sep_catalog *catalogOut = nullptr;
    if (sep_extract(&image, kDetectionThreshold, SEP_THRESH_REL, kMinimumArea, kFilter, 3, 3, SEP_FILTER_CONV,
                    kDeblendLevels, kDeblendContrast, 1, 1.0, &catalogOut)
        != 0)
        return {};
    const std::unique_ptr<sep_catalog, CatalogFree> catalog(catalogOut);

    // Brightest first; clipped stars still differ in flux where their peaks are equal.
    std::vector<int> order;
    order.reserve(std::size_t(catalog->nobj));
    for (int i = 0; i < catalog->nobj; ++i)
        if (std::isfinite(catalog->x[i]) && std::isfinite(catalog->y[i]) && catalog->flux[i] > 0)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return catalog->flux[a] > catalog->flux[b]; });
    if (order.size() > std::size_t(maxStars))
        order.resize(std::size_t(maxStars));

    const SegmentedImage segmented(image, *catalog);
    std::vector<DetectedStar> stars;
    stars.reserve(order.size());
    for (const int i : order) {
        // At the windowed centre, as precise measuring puts a star.
        const WindowedCentre centre = windowedCentre(segmented, *catalog, i);
        // A binned pixel's centre is the middle of the pixels it holds.
        stars.push_back({(centre.x + 0.5) * bin - 0.5, (centre.y + 0.5) * bin - 0.5, catalog->flux[i]});
    }
    return stars;
}
