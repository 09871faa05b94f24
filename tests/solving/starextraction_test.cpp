// Checks that the star search tile by tile finds the stars of one SEP search over the whole picture.
#include "solving/starextraction.h"

#include "centroid/windowedcentre.h"
#include "solvingtestsupport.h"
#include "support/namedcase.h"
#include "support/syntheticsky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

namespace {

// A field's values as floats, NaN (blank) inside one rectangle.
class BlankedField : public imagedecode::PictureSamples
{
public:
    BlankedField(int width, int height, const std::vector<uint16_t> &values, int x0, int y0, int x1, int y1)
        : PictureSamples(width, height, 1, std::numeric_limits<double>::infinity())
        , m_values(values.begin(), values.end())
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                m_values[std::size_t(y) * std::size_t(width) + std::size_t(x)]
                    = std::numeric_limits<float>::quiet_NaN();
    }

protected:
    double sampleAt(int x, int y, int) const override { return m_values[std::size_t(y) * width() + x]; }

private:
    std::vector<float> m_values;
};

struct ReferenceStar
{
    DetectedStar star;
    // Split from a neighbour by deblending: SEP hands the faint pixels
    // between them out by a random draw whose sequence runs over the whole
    // searched area, so their shares (flux, centre) differ a little as soon
    // as anything before them differs, a tile's edge as much as any other
    // object.
    bool deblended = false;
};

// One SEP search over the whole picture (unbinned), as the star search was
// before it went tile by tile: the reference the tiles must match.
std::vector<ReferenceStar> wholePictureStars(const imagedecode::PictureSamples &samples)
{
    const int width = samples.width(), height = samples.height();
    std::vector<float> data(std::size_t(width) * std::size_t(height), 0.0f);
    std::vector<std::uint8_t> mask(data.size(), 0);
    const SamplePatch patch = samples.samplesPatch(0, 0, width, height);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (std::isfinite(patch.values[i]))
            data[i] = float(double(patch.values[i]));
        else
            mask[i] = 1;
    }
    // Data, noise, mask and segmentation arrays and their types; size; noise; gain; mask threshold.
    sep_image image{data.data(), nullptr, mask.data(), nullptr, SEP_TFLOAT,     0,   SEP_TBYTE,
                    0,           width,   height,      0.0,     SEP_NOISE_NONE, 0.0, 0.0};
    sep_bkg *background = nullptr;
    EXPECT_EQ(sep_background(&image, std::min(64, width), std::min(64, height), 3, 3, 0.0, &background), 0);
    EXPECT_EQ(sep_bkg_subarray(background, data.data(), SEP_TFLOAT), 0);
    image.noiseval = sep_bkg_globalrms(background);
    image.noise_type = SEP_NOISE_STDDEV;
    sep_bkg_free(background);
    const float filter[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    sep_set_extract_pixstack(std::max<std::size_t>(300000, data.size() / 4));
    sep_catalog *catalog = nullptr;
    EXPECT_EQ(sep_extract(&image, 3.0f, SEP_THRESH_REL, 5, filter, 3, 3, SEP_FILTER_CONV, 32, 0.005, 1, 1.0,
                          &catalog),
              0);
    std::vector<ReferenceStar> stars;
    {
        const SegmentedImage segmented(image, *catalog);
        for (int i = 0; i < catalog->nobj; ++i)
            if (std::isfinite(catalog->x[i]) && std::isfinite(catalog->y[i]) && catalog->flux[i] > 0) {
                const WindowedCentre centre = windowedCentre(segmented, *catalog, i);
                stars.push_back(
                    {{centre.x, centre.y, catalog->flux[i]}, (catalog->flag[i] & SEP_OBJ_MERGED) != 0});
            }
    }
    sep_catalog_free(catalog);
    return stars;
}

struct TileCase : NamedCase
{
    StarSearchTiles tiles;
    double brightest = 2e5; // flux of the brightest star, counts
    bool closePairs = false; // each star with a fainter one 3 to 5 px away
    bool blank = false; // a blank rectangle over whole meshes and parts of others
    // Blobs of 60 px FWHM (a galaxy, a comet's head) across a core's edge
    // and across a margin's, each alone: objects larger than the first
    // margin, which only a wider one shows whole.
    bool extended = false;
};

std::vector<syntheticsky::Star> blobs(const TileCase &c)
{
    if (!c.extended)
        return {};
    const int core = c.tiles.core, margin = c.tiles.margin;
    return {{core + 3.0, 300, 4e7}, {640, 2.0 * core - 5, 5e7}, {core - margin + 1.0, 620, 4e7}};
}

// Random stars, and stars on the lines the tiles are cut along: the cores'
// edges and their margins' edges, and where they cross.
std::vector<syntheticsky::Star> fieldStars(const TileCase &c, int width, int height)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> along(3, width - 3), down(3, height - 3), magnitude(0, 6),
        jitter(-1.5, 1.5), angle(0, 2 * M_PI), away(3, 5);
    const auto flux = [&] { return c.brightest * std::pow(10.0, -0.4 * magnitude(random)); };
    std::vector<syntheticsky::Star> stars;
    for (int i = 0; i < 400; ++i)
        stars.push_back({along(random), down(random), flux()});
    const int core = c.tiles.core, margin = c.tiles.margin;
    for (int line = core; line < std::max(width, height); line += core)
        for (const int cut : {line, line - margin, line + margin, line - margin - 1, line + margin - 2}) {
            for (int k = 0; k < 6; ++k) {
                if (cut < width)
                    stars.push_back({cut + jitter(random), down(random), flux()});
                if (cut < height)
                    stars.push_back({along(random), cut + jitter(random), flux()});
            }
            for (int other = core; other < height; other += core)
                if (cut < width)
                    stars.push_back({cut + jitter(random), other + jitter(random), flux()});
        }
    if (c.closePairs) {
        const std::size_t single = stars.size();
        for (std::size_t i = 0; i < single; ++i) {
            const double a = angle(random), d = away(random);
            stars.push_back({stars[i].x + d * std::cos(a), stars[i].y + d * std::sin(a), stars[i].flux / 3});
        }
    }
    // The blobs alone: no star deblended from them.
    const std::vector<syntheticsky::Star> around = blobs(c);
    std::erase_if(stars, [&](const syntheticsky::Star &star) {
        return std::any_of(around.begin(), around.end(), [&](const syntheticsky::Star &blob) {
            return std::hypot(star.x - blob.x, star.y - blob.y) < 160;
        });
    });
    return stars;
}

class TiledStarSearch : public ::testing::TestWithParam<TileCase>
{
};

TEST_P(TiledStarSearch, FindsTheWholePicturesStars)
{
    const TileCase &c = GetParam();
    // Not a whole number of meshes either way: the last ones are narrow.
    const int width = 1210, height = 790;
    std::vector<uint16_t> values
        = syntheticsky::render(width, height, fieldStars(c, width, height), 2.8, 1000, 15, 3);
    if (c.extended) {
        const std::vector<uint16_t> light = syntheticsky::render(width, height, blobs(c), 60, 0, 0, 4);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = uint16_t(std::min(65535, values[i] + light[i]));
    }
    std::unique_ptr<imagedecode::PictureSamples> samples;
    if (c.blank)
        samples = std::make_unique<BlankedField>(width, height, values, 300, 250, 520, 400);
    else
        samples = std::make_unique<FieldSamples>(width, height, values);

    const std::vector<ReferenceStar> reference = wholePictureStars(*samples);
    const std::vector<DetectedStar> found = extractStars(*samples, 100000, c.tiles);
    ASSERT_GT(reference.size(), 300u);
    // Each star of the reference at the nearest found one not yet taken,
    // brightest first.
    std::vector<bool> taken(found.size(), false);
    int deblended = 0, lost = 0;
    double worstShift = 0, worstShare = 0;
    for (const ReferenceStar &expected : reference) {
        std::size_t nearest = found.size();
        double distance = INFINITY;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const double d = std::hypot(found[i].x - expected.star.x, found[i].y - expected.star.y);
            if (!taken[i] && d < distance) {
                distance = d;
                nearest = i;
            }
        }
        const std::string where = std::to_string(expected.star.x) + ", " + std::to_string(expected.star.y);
        if (!expected.deblended) {
            // Alone: the same star, to the rounding of its position.
            ASSERT_LT(distance, 1e-6) << "at " << where;
            EXPECT_EQ(found[nearest].flux, expected.star.flux) << "at " << where;
            taken[nearest] = true;
            continue;
        }
        // Deblended: the same star, its share of the pixels it shares with
        // its neighbour drawn again; where the draw makes the faintest of a
        // group fall to SEP's cleaning, one star less.
        ++deblended;
        if (!(distance < 0.5)) {
            ++lost;
            continue;
        }
        taken[nearest] = true;
        worstShift = std::max(worstShift, distance);
        worstShare = std::max(worstShare, std::fabs(found[nearest].flux / expected.star.flux - 1));
    }
    EXPECT_LT(deblended, int(reference.size()) / 3);
    EXPECT_LE(lost, std::max(2, deblended / 25));
    EXPECT_LT(worstShift, 0.3);
    EXPECT_LT(worstShare, 0.3);
    EXPECT_LE(std::count(taken.begin(), taken.end(), false), std::max(2, deblended / 25))
        << "stars the whole picture has not";
    std::printf("%zu stars, %d deblended: shifts up to %.3f px, fluxes up to %.1f %%, %d lost\n",
                reference.size(), deblended, worstShift, 100 * worstShare, lost);
    // Brightest first; the first ones as the solver is handed them.
    for (std::size_t i = 1; i < found.size(); ++i)
        ASSERT_GE(found[i - 1].flux, found[i].flux);
    // The brightest few as the solver is handed them.
    const std::vector<DetectedStar> first = extractStars(*samples, 50, c.tiles);
    ASSERT_EQ(first.size(), 50u);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].flux, found[i].flux) << "star " << i;
}

INSTANTIATE_TEST_SUITE_P(
    StarExtraction, TiledStarSearch,
    ::testing::Values(TileCase{{"SmallTiles"}, {256, 64}},
                      TileCase{{"ClippedStarsWithWideWings"}, {256, 64}, 3e7},
                      TileCase{{"ClosePairsAcrossTheCuts"}, {200, 64}, 2e5, true},
                      TileCase{{"BlankMeshes"}, {256, 64}, 2e5, false, true},
                      TileCase{{"ExtendedObjectsAcrossTheCuts"}, {256, 64}, 2e5, false, false, true},
                      TileCase{{"TheUsualTiles"}, {}}, TileCase{{"OneTile"}, {100000, 64}}),
    caseName);

} // namespace
