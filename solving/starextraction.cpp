// extractStars: SEP's background map and extraction over a whole picture, ranked by flux.
#include "solving/starextraction.h"

#include "imageio/deep/picturesamples.h"

// SEP is C without guards of its own.
extern "C" {
#include <sep.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

namespace {

constexpr double kBinnedPixelLimit = 25e6;
constexpr int kBackgroundTile = 64;
constexpr float kDetectionThreshold = 3.0f;
constexpr int kMinimumArea = 5;
constexpr float kFilter[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
constexpr int kDeblendLevels = 32;
constexpr double kDeblendContrast = 0.005;
// SExtractor's sub-pixel sampling for windowed positions.
constexpr int kWindowSubpixels = 11;

struct BackgroundFree
{
    void operator()(sep_bkg *b) const { sep_bkg_free(b); }
};
struct CatalogFree
{
    void operator()(sep_catalog *c) const { sep_catalog_free(c); }
};

// The Gaussian-windowed centre of object i (SExtractor's XWIN), the window
// of the star's own width from its half-light radius (r50 = 1.1774 σ for a
// Gaussian star): much closer to the true centre than the isophotal
// barycentre, which a neighbour's light or the noise at the isophote's
// edge pulls. The barycentre where the window does not settle.
std::pair<double, double> windowedCentre(const sep_image &image, const sep_image &segmented,
                                         const sep_catalog &catalog, int i)
{
    const double isophotalRadius = std::sqrt(double(catalog.npix[i]) / M_PI);
    const double outerRadius = std::clamp(3.0 * isophotalRadius, 4.0, 24.0);
    double halfLight = 0;
    short flag = 0;
    const double half = 0.5;
    if (sep_flux_radius(&segmented, catalog.x[i], catalog.y[i], outerRadius, i + 1, 5, 0, nullptr, &half, 1,
                        &halfLight, &flag)
            != 0
        || !(halfLight > 0))
        halfLight = isophotalRadius / 2;
    const double windowSigma = std::clamp(2.0 * halfLight / 2.35, 0.5, 10.0);
    double x = 0, y = 0;
    int iterations = 0;
    flag = 0;
    if (sep_windowed(&image, catalog.x[i], catalog.y[i], windowSigma, kWindowSubpixels, 0, &x, &y, &iterations,
                     &flag)
            == 0
        && std::isfinite(x) && std::isfinite(y) && std::hypot(x - catalog.x[i], y - catalog.y[i]) <= 2 * windowSigma)
        return {x, y};
    return {catalog.x[i], catalog.y[i]};
}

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
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return catalog->flux[a] > catalog->flux[b]; });
    if (order.size() > std::size_t(maxStars))
        order.resize(std::size_t(maxStars));

    // Each object's pixels carry its number, so that a star's half-light
    // radius leaves its neighbours' light out.
    std::vector<int> segments(data.size(), 0);
    for (int i = 0; i < catalog->nobj; ++i)
        for (int k = 0; k < catalog->npix[i]; ++k)
            segments[std::size_t(catalog->pix[i][k])] = i + 1;
    sep_image segmented = image;
    segmented.segmap = segments.data();
    segmented.sdtype = SEP_TINT;

    std::vector<DetectedStar> stars;
    stars.reserve(order.size());
    for (const int i : order) {
        const auto [x, y] = windowedCentre(image, segmented, *catalog, i);
        // A binned pixel's centre is the middle of the pixels it holds.
        stars.push_back({(x + 0.5) * bin - 0.5, (y + 0.5) * bin - 0.5, catalog->flux[i]});
    }
    return stars;
}
