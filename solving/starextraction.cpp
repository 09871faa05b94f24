// extractStars: SEP's background map of the whole picture and its extraction tile by tile, ranked by flux.
#include "solving/starextraction.h"

#include "centroid/windowedcentre.h"
#include "imageio/deep/picturesamples.h"
#include "parallel/foreachindex.h"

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
constexpr double kCleanParameter = 1.0;

// SEP's marks: a value no pixel holds, its error when the pixel stack fills.
constexpr float kBig = 1e30f;
constexpr int kPixelStackFull = 2;
// SEP's cleaning compares objects closer than 10 times the sum of their
// semi-major axes; a cut object's axis is taken as up to twice too short.
constexpr double kCleanReach = 2 * 10.0;
// A windowed centre reads up to 4 window sigmas (at most 10 px) about a
// barycentre it may leave by 2 of them: a margin holds that much.
constexpr int kLeastMargin = 64;
constexpr int kMarginGrowth = 4;
// The ring whose sky a star stands on: from 3 pixels beyond the object's
// own extent, 4 pixels wide, at most 40 pixels out.
constexpr double kRingGap = 3;
constexpr double kRingWidth = 4;
constexpr double kRingLargestRadius = 40;
// A highest pixel this close to the saturation level is clipped (a binned
// pixel averages a clipped star's pixels with their neighbours).
constexpr double kClippedShare = 0.98;

struct CatalogFree
{
    void operator()(sep_catalog *c) const { sep_catalog_free(c); }
};
struct BackgroundFree
{
    void operator()(sep_bkg *b) const { sep_bkg_free(b); }
};

// The picture's values binned by averaging, a rectangle of binned pixels at
// a time; blank pixels are 0 and masked.
class BinnedPicture
{
public:
    BinnedPicture(const imagedecode::PictureSamples &samples, int bin)
        : m_samples(samples)
        , m_bin(bin)
    { }

    void read(int x0, int y0, int width, int height, std::vector<float> &data,
              std::vector<std::uint8_t> &mask) const
    {
        data.assign(std::size_t(width) * std::size_t(height), 0.0f);
        mask.assign(data.size(), 0);
        for (int row = 0; row < height; ++row) {
            const SamplePatch strip
                = m_samples.samplesPatch(x0 * m_bin, (y0 + row) * m_bin, width * m_bin, m_bin);
            if (m_bin == 1) {
                // The mean of one value is the value.
                for (int column = 0; column < width; ++column) {
                    const float value = strip.values[std::size_t(column)];
                    const std::size_t at = std::size_t(row) * std::size_t(width) + std::size_t(column);
                    if (std::isfinite(value))
                        data[at] = value;
                    else
                        mask[at] = 1;
                }
                continue;
            }
            for (int column = 0; column < width; ++column) {
                double sum = 0;
                int count = 0;
                for (int j = 0; j < m_bin; ++j)
                    for (int i = 0; i < m_bin; ++i) {
                        const float value = strip.at(column * m_bin + i, j);
                        if (std::isfinite(value)) {
                            sum += value;
                            ++count;
                        }
                    }
                const std::size_t at = std::size_t(row) * std::size_t(width) + std::size_t(column);
                if (count > 0)
                    data[at] = float(sum / count);
                else
                    mask[at] = 1;
            }
        }
    }

private:
    const imagedecode::PictureSamples &m_samples;
    int m_bin;
};

sep_image floatImage(std::vector<float> &data, std::vector<std::uint8_t> &mask, int width, int height)
{
    sep_image image{};
    image.data = data.data();
    image.dtype = SEP_TFLOAT;
    image.mask = mask.data();
    image.mdtype = SEP_TBYTE;
    image.w = width;
    image.h = height;
    image.noise_type = SEP_NOISE_NONE;
    return image;
}

// The median as SEP takes it (the mean of the middle two of an even count);
// reorders values.
float median(float *values, int count)
{
    std::sort(values, values + count);
    if (count < 2)
        return values[0];
    return count % 2 ? values[count / 2] : float((values[count / 2 - 1] + values[count / 2]) / 2.0);
}

// The second derivatives along y at the mesh nodes of one map (back or
// sigma), for SEP's bicubic spline: a natural spline down each column.
void columnSplines(const std::vector<float> &map, std::vector<float> &derivatives, int nx, int ny)
{
    derivatives.assign(map.size(), 0.0f);
    if (ny < 2)
        return;
    std::vector<float> u(std::size_t(ny - 1));
    for (int x = 0; x < nx; ++x) {
        const auto at = [&](int y) { return std::size_t(y) * std::size_t(nx) + std::size_t(x); };
        u[0] = 0.0f;
        for (int y = 1; y < ny - 1; ++y) {
            float temp = -1 / (derivatives[at(y - 1)] + 4);
            derivatives[at(y)] = temp;
            temp *= u[std::size_t(y - 1)] - 6 * (map[at(y + 1)] + map[at(y - 1)] - 2 * map[at(y)]);
            u[std::size_t(y)] = temp;
        }
        derivatives[at(ny - 1)] = 0.0f;
        for (int y = ny - 2; y >= 1; --y)
            derivatives[at(y)]
                = float((derivatives[at(y)] * derivatives[at(y + 1)] + u[std::size_t(y)]) / 6.0);
    }
}

// SEP's background map of the whole picture (sep_background with 64-pixel
// meshes and a 3 x 3 median filter), gathered a row of meshes at a time so
// that the picture is never held whole: each row's mesh statistics come from
// SEP itself, the filter and the splines across rows are SEP's own steps
// done here, value for value.
class BackgroundMap
{
public:
    bool build(const BinnedPicture &picture, int width, int height)
    {
        const int meshWidth = std::min(kBackgroundTile, width);
        const int meshHeight = std::min(kBackgroundTile, height);
        const int nx = (width - 1) / meshWidth + 1;
        const int ny = (height - 1) / meshHeight + 1;
        m_back.assign(std::size_t(nx) * std::size_t(ny), 0.0f);
        m_sigma.assign(m_back.size(), 0.0f);
        std::vector<float> data;
        std::vector<std::uint8_t> mask;
        for (int j = 0; j < ny; ++j) {
            const int rows = std::min(meshHeight, height - j * meshHeight);
            picture.read(0, j * meshHeight, width, rows, data, mask);
            const sep_image strip = floatImage(data, mask, width, rows);
            sep_bkg *rowOut = nullptr;
            // Unfiltered (a 1 x 1 filter passes each mesh through).
            if (sep_background(&strip, meshWidth, meshHeight, 1, 1, 0.0, &rowOut) != 0)
                return false;
            const std::unique_ptr<sep_bkg, BackgroundFree> row(rowOut);
            for (int i = 0; i < nx; ++i) {
                const std::size_t at = std::size_t(j) * std::size_t(nx) + std::size_t(i);
                m_back[at] = row->back[i];
                m_sigma[at] = row->sigma[i];
                // A mesh under half of whose pixels have a value is SEP's
                // bad mesh; the row alone filled it from its own neighbours.
                const int x0 = i * meshWidth, columns = std::min(meshWidth, width - x0);
                int valued = 0;
                for (int y = 0; y < rows; ++y)
                    for (int x = x0; x < x0 + columns; ++x)
                        valued += mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] == 0;
                if (float(valued) < float(columns * rows * 0.5))
                    m_back[at] = m_sigma[at] = -kBig;
            }
        }
        fillBadMeshes(nx, ny);
        filterMeshes(nx, ny);
        columnSplines(m_back, m_dback, nx, ny);
        columnSplines(m_sigma, m_dsigma, nx, ny);
        // Size, mesh size and count, global level and noise, the maps and their y derivatives.
        m_map = sep_bkg{width,
                        height,
                        meshWidth,
                        meshHeight,
                        nx,
                        ny,
                        nx * ny,
                        m_global,
                        m_globalRms,
                        m_back.data(),
                        m_dback.data(),
                        m_sigma.data(),
                        m_dsigma.data()};
        return true;
    }

    const sep_bkg &map() const { return m_map; }

private:
    // A bad mesh takes the mean of its nearest good ones.
    void fillBadMeshes(int nx, int ny)
    {
        std::vector<float> back = m_back;
        for (int py = 0, i = 0; py < ny; ++py)
            for (int px = 0; px < nx; ++px, ++i) {
                if (!(m_back[std::size_t(i)] <= -kBig))
                    continue;
                float nearest = kBig, value = 0, sigma = 0;
                int count = 0;
                for (int y = 0, j = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x, ++j) {
                        if (!(m_back[std::size_t(j)] > -kBig))
                            continue;
                        const float distance = float(x - px) * float(x - px) + float((y - py) * (y - py));
                        if (distance < nearest) {
                            value = m_back[std::size_t(j)];
                            sigma = m_sigma[std::size_t(j)];
                            count = 1;
                            nearest = distance;
                        } else if (distance == nearest) {
                            value += m_back[std::size_t(j)];
                            sigma += m_sigma[std::size_t(j)];
                            ++count;
                        }
                    }
                back[std::size_t(i)] = count ? value / float(count) : 0.0f;
                m_sigma[std::size_t(i)] = count ? sigma / float(count) : 1.0f;
            }
        m_back = std::move(back);
    }

    // The 3 x 3 median (narrower at the map's edges), then the global level
    // and noise: the medians of the filtered meshes.
    void filterMeshes(int nx, int ny)
    {
        std::vector<float> back(m_back.size()), sigma(m_sigma.size());
        float backWindow[9], sigmaWindow[9];
        for (int py = 0; py < ny; ++py) {
            const int reachY = std::min({1, ny - 1 - py, py});
            for (int px = 0; px < nx; ++px) {
                const int reachX = std::min({1, nx - 1 - px, px});
                int count = 0;
                for (int y = py - reachY; y <= py + reachY; ++y)
                    for (int x = px - reachX; x <= px + reachX; ++x) {
                        const std::size_t at = std::size_t(y) * std::size_t(nx) + std::size_t(x);
                        backWindow[count] = m_back[at];
                        sigmaWindow[count++] = m_sigma[at];
                    }
                const std::size_t at = std::size_t(py) * std::size_t(nx) + std::size_t(px);
                const float filtered = median(backWindow, count);
                // SEP's threshold of 0: every mesh takes its median, unless NaN.
                if (std::fabs(filtered - m_back[at]) >= 0.0) {
                    back[at] = filtered;
                    sigma[at] = median(sigmaWindow, count);
                } else {
                    back[at] = m_back[at];
                    sigma[at] = m_sigma[at];
                }
            }
        }
        m_back = back;
        m_sigma = sigma;
        const int n = int(back.size());
        m_global = median(back.data(), n);
        m_globalRms = median(sigma.data(), n);
        if (m_globalRms <= 0.0f) {
            // The median of the positive ones, else 1.
            int i = n - 1;
            while (i >= 0 && sigma[std::size_t(i)] > 0.0f)
                --i;
            m_globalRms = i >= 0 && i < n - 1 ? median(sigma.data() + i + 1, n - 1 - i) : 1.0f;
        }
    }

    std::vector<float> m_back, m_dback, m_sigma, m_dsigma;
    float m_global = 0, m_globalRms = 0;
    sep_bkg m_map{};
};

struct Rectangle
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // [x0, x1) x [y0, y1)

    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Calls f(index, filter weight) for each pixel of the 3 x 3 about (x, y)
// inside a w x h image, itself included.
template<class Visit>
void forEachNeighbour(int x, int y, int w, int h, Visit f)
{
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int xx = x + i, yy = y + j;
            if (xx >= 0 && yy >= 0 && xx < w && yy < h)
                f(std::size_t(yy) * std::size_t(w) + std::size_t(xx), int(kFilter[(j + 1) * 3 + i + 1]));
        }
}

// The objects of a tile whose pixels reach, through pixels above (nearly)
// the detection threshold, a band of 2 pixels along an edge where the tile
// cuts the picture: SEP saw them cut, or (within a pixel of the cut) filtered
// differently, so their pixels, their deblending and their cleaning may
// differ from the whole picture's.
std::vector<bool> cutObjects(const sep_image &image, const sep_catalog &catalog, const Rectangle &tile,
                             const Rectangle &picture, float threshold)
{
    const int w = image.w, h = image.h;
    const auto *data = static_cast<const float *>(image.data);
    const auto *mask = static_cast<const std::uint8_t *>(image.mask);
    const int *segments = static_cast<const int *>(image.segmap);
    // SEP's filtered value, a little below its threshold (a superset of its
    // detected pixels whatever the rounding).
    const float near = 0.9f * threshold * 16.0f;
    const auto hot = [&](int x, int y) {
        const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
        if (segments[at] != 0)
            return true;
        float sum = 0;
        // SEP reads a masked pixel as 0.
        forEachNeighbour(x, y, w, h, [&](std::size_t there, int weight) {
            if (mask[there] == 0)
                sum += float(weight) * data[there];
        });
        return sum > near;
    };
    const bool cutLeft = tile.x0 > picture.x0, cutRight = tile.x1 < picture.x1;
    const bool cutTop = tile.y0 > picture.y0, cutBottom = tile.y1 < picture.y1;
    const auto inBand = [&](int x, int y) {
        return (cutLeft && x < 2) || (cutRight && x >= w - 2) || (cutTop && y < 2)
            || (cutBottom && y >= h - 2);
    };
    std::vector<std::uint8_t> reached(std::size_t(w) * std::size_t(h), 0);
    std::vector<int> pending;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inBand(x, y) && hot(x, y)) {
                reached[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 1;
                pending.push_back(y * w + x);
            }
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        forEachNeighbour(at % w, at / w, w, h, [&](std::size_t there, int) {
            if (!reached[there] && hot(int(there % std::size_t(w)), int(there / std::size_t(w)))) {
                reached[there] = 1;
                pending.push_back(int(there));
            }
        });
    }
    std::vector<bool> cut(std::size_t(catalog.nobj), false);
    for (int i = 0; i < catalog.nobj; ++i)
        for (int k = 0; k < catalog.npix[i] && !cut[std::size_t(i)]; ++k)
            cut[std::size_t(i)] = reached[std::size_t(catalog.pix[i][k])] != 0;
    return cut;
}

// The stars searched so far, pruned to the brightest maxStars as tiles come in.
class BrightestStars
{
public:
    explicit BrightestStars(int maxStars)
        : m_maxStars(std::size_t(maxStars))
    { }

    // A star fainter than the faintest of a full list can never be kept.
    bool couldKeep(double flux) const { return m_stars.size() < m_maxStars || flux >= m_faintest; }
    std::size_t capacity() const { return m_maxStars; }
    void add(const DetectedStar &star) { m_stars.push_back(star); }

    void prune()
    {
        std::sort(m_stars.begin(), m_stars.end(), [](const DetectedStar &a, const DetectedStar &b) {
            if (a.flux != b.flux)
                return a.flux > b.flux;
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        if (m_stars.size() >= m_maxStars) {
            m_stars.resize(m_maxStars);
            m_faintest = m_stars.back().flux;
        }
    }

    std::vector<DetectedStar> take()
    {
        prune();
        return std::move(m_stars);
    }

private:
    std::size_t m_maxStars;
    double m_faintest = 0;
    std::vector<DetectedStar> m_stars;
};

// The median of the sky-subtracted values in a ring just beyond object
// `index` (no pixel of any object): what nebulosity or a galaxy's halo
// adds about it to the picture's background map, whose meshes are far
// larger than a star.
double ringSky(const sep_image &image, const sep_catalog &catalog, int index)
{
    const auto *data = static_cast<const float *>(image.data);
    const auto *mask = static_cast<const std::uint8_t *>(image.mask);
    const int *segments = static_cast<const int *>(image.segmap);
    const double inner
        = std::min(kRingLargestRadius, std::sqrt(catalog.npix[index] / 3.14159265358979323846) + kRingGap);
    const double outer = inner + kRingWidth;
    const int cx = catalog.xpeak[index], cy = catalog.ypeak[index];
    const int reach = int(std::ceil(outer));
    std::vector<float> ring;
    for (int y = std::max(0, cy - reach); y <= std::min(image.h - 1, cy + reach); ++y)
        for (int x = std::max(0, cx - reach); x <= std::min(image.w - 1, cx + reach); ++x) {
            const double r = std::hypot(x - cx, y - cy);
            const std::size_t at = std::size_t(y) * std::size_t(image.w) + std::size_t(x);
            if (r >= inner && r < outer && segments[at] == 0 && mask[at] == 0)
                ring.push_back(data[at]);
        }
    if (ring.size() < 8)
        return 0;
    std::nth_element(ring.begin(), ring.begin() + std::ptrdiff_t(ring.size() / 2), ring.end());
    return ring[ring.size() / 2];
}

struct StarSearch
{
    const BinnedPicture &picture;
    const BackgroundMap &background;
    Rectangle whole;
    int bin = 1;
    double noise = 1;
    double saturation = 0;

    // SEP's extraction of one tile, its sky taken off; false when SEP fails.
    // Searched again with a larger pixel stack where the usual one (a
    // quarter of the tile, as of a whole picture) fills.
    bool extract(std::vector<float> &data, std::vector<std::uint8_t> &mask, const Rectangle &tile,
                 sep_image &image, std::unique_ptr<sep_catalog, CatalogFree> &catalog) const
    {
        picture.read(tile.x0, tile.y0, tile.width(), tile.height(), data, mask);
        std::vector<float> line(std::size_t(whole.width()));
        for (int row = 0; row < tile.height(); ++row) {
            if (sep_bkg_line(&background.map(), tile.y0 + row, line.data(), SEP_TFLOAT) != 0)
                return false;
            float *values = data.data() + std::size_t(row) * std::size_t(tile.width());
            for (int column = 0; column < tile.width(); ++column)
                values[column] -= line[std::size_t(tile.x0 + column)];
        }
        image = floatImage(data, mask, tile.width(), tile.height());
        image.noiseval = noise;
        image.noise_type = SEP_NOISE_STDDEV;
        for (const std::size_t stack : {data.size() / 4, data.size() + 1}) {
            sep_set_extract_pixstack(std::max<std::size_t>(300000, stack));
            sep_catalog *catalogOut = nullptr;
            const int status = sep_extract(&image, kDetectionThreshold, SEP_THRESH_REL, kMinimumArea, kFilter,
                                           3, 3, SEP_FILTER_CONV, kDeblendLevels, kDeblendContrast, 1,
                                           kCleanParameter, &catalogOut);
            catalog.reset(catalogOut);
            if (status == 0)
                return true;
            if (status != kPixelStackFull)
                return false;
        }
        return false;
    }

    // The stars whose brightest pixel lies in `core`, searched with the
    // margin doubled until none of them can have been changed by a cut.
    bool searchCore(const Rectangle &core, int margin, BrightestStars &stars) const
    {
        std::vector<float> data;
        std::vector<std::uint8_t> mask;
        for (int growth = 1;; growth *= 2) {
            const int reach = margin * growth;
            const Rectangle tile{std::max(whole.x0, core.x0 - reach), std::max(whole.y0, core.y0 - reach),
                                 std::min(whole.x1, core.x1 + reach), std::min(whole.y1, core.y1 + reach)};
            sep_image image{};
            std::unique_ptr<sep_catalog, CatalogFree> catalog;
            if (!extract(data, mask, tile, image, catalog))
                return false;
            const SegmentedImage segmented(image, *catalog);
            const std::vector<bool> cut
                = cutObjects(segmented.image(), *catalog, tile, whole, float(kDetectionThreshold * noise));
            std::vector<int> own, cutOnes;
            for (int i = 0; i < catalog->nobj; ++i) {
                if (cut[std::size_t(i)])
                    cutOnes.push_back(i);
                if (core.holds(tile.x0 + catalog->xpeak[i], tile.y0 + catalog->ypeak[i]))
                    own.push_back(i);
            }
            bool doubtful = false;
            for (const int i : own) {
                doubtful = doubtful || cut[std::size_t(i)];
                for (const int j : cutOnes) {
                    const double dx = catalog->x[i] - catalog->x[j], dy = catalog->y[i] - catalog->y[j];
                    const double reach = kCleanReach * (double(catalog->a[i]) + double(catalog->a[j]));
                    doubtful = doubtful || dx * dx + dy * dy <= reach * reach;
                }
            }
            if (doubtful && growth < kMarginGrowth)
                continue;
            // Brightest first, and only those that can still be kept: the
            // windowed centres and ring skies, found side by side on the
            // cores, are most of the search's time on a crowded field. A
            // tile can add no more stars than the list holds.
            std::sort(own.begin(), own.end(), [&](int i, int j) {
                return catalog->flux[i] != catalog->flux[j] ? catalog->flux[i] > catalog->flux[j] : i < j;
            });
            std::vector<int> kept;
            for (const int i : own) {
                const double flux = catalog->flux[i];
                // (A star as bright as the last one taken may still win the tie.)
                const bool room = kept.size() < stars.capacity() || flux == catalog->flux[kept.back()];
                if (room && std::isfinite(catalog->x[i]) && std::isfinite(catalog->y[i]) && flux > 0
                    && stars.couldKeep(flux))
                    kept.push_back(i);
            }
            std::vector<DetectedStar> found(kept.size());
            forEachIndex(kept.size(), [&](std::size_t k) {
                const int i = kept[k];
                // At the windowed centre, as precise measuring puts a star;
                // a binned pixel's centre is the middle of the pixels it holds.
                const WindowedCentre centre = windowedCentre(segmented, *catalog, i);
                DetectedStar &star = found[k];
                star = {(centre.x + tile.x0 + 0.5) * bin - 0.5, (centre.y + tile.y0 + 0.5) * bin - 0.5,
                        catalog->flux[i]};
                star.a = catalog->a[i] * bin;
                star.b = catalog->b[i] * bin;
                star.peak = catalog->peak[i];
                star.pixels = catalog->npix[i];
                star.flags = catalog->flag[i];
                star.ringSky = ringSky(segmented.image(), *catalog, i);
                const float sky = sep_bkg_pix(&background.map(), tile.x0 + catalog->xpeak[i],
                                              tile.y0 + catalog->ypeak[i]);
                star.clipped = double(catalog->peak[i]) + double(sky) >= kClippedShare * saturation;
            });
            for (const DetectedStar &star : found)
                stars.add(star);
            stars.prune();
            return true;
        }
    }
};

} // namespace

std::vector<DetectedStar> extractStars(const imagedecode::PictureSamples &samples, int maxStars,
                                       const StarSearchTiles &tiles)
{
    const int fullWidth = samples.width();
    const int fullHeight = samples.height();
    if (fullWidth < 8 || fullHeight < 8 || maxStars <= 0)
        return {};
    const double pixels = double(fullWidth) * double(fullHeight);
    const int bin = pixels > kBinnedPixelLimit ? int(std::ceil(std::sqrt(pixels / kBinnedPixelLimit))) : 1;
    const int width = fullWidth / bin;
    const int height = fullHeight / bin;

    const BinnedPicture picture(samples, bin);
    BackgroundMap background;
    if (!background.build(picture, width, height))
        return {};
    double noise = background.map().globalrms;
    const double level = std::fabs(background.map().global);
    // A noiseless picture still needs a unit to measure against.
    if (!(noise > 1e-6 * std::max(1.0, level)))
        noise = 1e-6 * std::max(1.0, level);

    const StarSearch search{picture, background, {0, 0, width, height},
                            bin,     noise,      samples.saturationLevel()};
    const int margin = std::max(kLeastMargin, tiles.margin);
    // A picture no larger than the widest tile the search may grow to is
    // searched whole: cut, most of it would be searched again in the cores'
    // margins, up to five times over on a crowded field.
    const double widestTile = double(std::max(kLeastMargin, tiles.core) + 2 * margin * kMarginGrowth);
    const int core = double(width) * double(height) <= widestTile * widestTile
        ? std::max(width, height)
        : std::max(kLeastMargin, tiles.core);
    BrightestStars stars(maxStars);
    for (int y = 0; y < height; y += core)
        for (int x = 0; x < width; x += core)
            if (!search.searchCore({x, y, std::min(width, x + core), std::min(height, y + core)}, margin,
                                   stars))
                return {};
    return stars.take();
}
