// Checks centroidNear on rendered noisy 8-bit JPEG fields whose bright stars are clipped at 255.
#include "centroid/centroid.h"

#include "support/noisyfield.h"
#include "support/samplepatchof.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

// libjpeg's header wants size_t and FILE declared first.
#include <jpeglib.h>

namespace {

using noisyfield::kHeight;
using noisyfield::kWidth;

// An 8-bit picture as the program reads it: samples as floats, 255 the limit.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<float> values;

    SamplePatch patch(int x0, int y0, int w, int h) const
    {
        return patchOf(values, width, height, x0, y0, w, h, 255);
    }
};

// The field compressed by libjpeg at `quality` and decoded again. In colour
// libjpeg halves the chroma both ways (its default), and a pixel's value is
// the mean of its channels, as the program reads a colour picture.
enum class Channels { Grey, Colour };
Picture renderJpegField(const std::vector<noisyfield::Star> &stars, double noise, unsigned seed, int quality,
                        Channels channels)
{
    const int components = channels == Channels::Colour ? 3 : 1;
    std::vector<uint8_t> samples = noisyfield::render(stars, noise, seed, components);

    jpeg_compress_struct out{};
    jpeg_error_mgr errors{};
    out.err = jpeg_std_error(&errors);
    jpeg_create_compress(&out);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    out.image_width = kWidth;
    out.image_height = kHeight;
    out.input_components = components;
    out.in_color_space = channels == Channels::Colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, quality, TRUE);
    jpeg_start_compress(&out, TRUE);
    for (int y = 0; y < kHeight; ++y) {
        JSAMPROW row = samples.data() + std::size_t(y) * kWidth * std::size_t(components);
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);

    jpeg_decompress_struct in{};
    in.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, buffer, size);
    jpeg_read_header(&in, TRUE);
    jpeg_start_decompress(&in);
    Picture picture;
    picture.width = int(in.output_width);
    picture.height = int(in.output_height);
    picture.values.resize(std::size_t(picture.width) * std::size_t(picture.height));
    std::vector<JSAMPLE> row(std::size_t(picture.width) * std::size_t(in.output_components));
    while (in.output_scanline < in.output_height) {
        const int y = int(in.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&in, rows, 1);
        const int n = in.output_components;
        for (int x = 0; x < picture.width; ++x) {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += row[std::size_t(x * n + k)];
            picture.values[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)] = float(sum / n);
        }
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    std::free(buffer);
    return picture;
}

// A click as the window makes it: the pixel `offset` pixels from the star in
// a random direction, searching `reach` pixels around it.
std::optional<StarCentre> clickNear(const Picture &picture, const noisyfield::Star &star, double offset,
                                    double reach, std::mt19937 &rng)
{
    const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
    const int x = int(std::lround(star.x + offset * std::cos(angle)));
    const int y = int(std::lround(star.y + offset * std::sin(angle)));
    const int margin = int(std::ceil(reach)) + centroidPatchMargin;
    return centroidNear(picture.patch(x - margin, y - margin, 2 * margin + 1, 2 * margin + 1), x, y, reach);
}

// The fields of one row, grey and colour at usual qualities.
struct FieldKind
{
    unsigned seed;
    int quality;
    Channels channels;
};
constexpr FieldKind kFields[] = {{1, 75, Channels::Grey},
                                 {2, 85, Channels::Colour},
                                 {3, 95, Channels::Grey},
                                 {4, 75, Channels::Colour}};
constexpr int kStarsPerField = 600;
// A star is centred when one is found and its centre is this close to the
// truth.
constexpr double kCentredWithin = 0.5;

struct JpegCase
{
    double noise = 30; // the sky's standard deviation, grey levels
    double offset = 1.4; // click distance from the true centre, pixels
    double reach = 6; // search radius: the window's at 1:1 is 6, at high zooms 1.5
};

void PrintTo(const JpegCase &c, std::ostream *out)
{
    *out << "noise " << c.noise << " offset " << c.offset << " reach " << c.reach;
}

class CentroidJpegField : public testing::TestWithParam<JpegCase>
{
};

} // namespace

// Every star of noisy JPEG fields crowded with clipped stars is centred, not
// taken at the clicked pixel, however loud the sky against the room below 255.
TEST_P(CentroidJpegField, EveryClippedStarIsCentred)
{
    const JpegCase c = GetParam();
    int centred = 0, measured = 0, total = 0;
    double sumSquares = 0, worst = 0;
    for (const FieldKind &field : kFields) {
        const unsigned seed = field.seed;
        std::mt19937 rng(seed * 7919 + unsigned(c.noise));
        const std::vector<noisyfield::Star> stars = noisyfield::scatterStars(kStarsPerField, rng);
        const Picture picture = renderJpegField(stars, c.noise, seed, field.quality, field.channels);
        for (const noisyfield::Star &star : stars) {
            ++total;
            const auto centre = clickNear(picture, star, c.offset, c.reach, rng);
            EXPECT_TRUE(centre) << "no star at " << star.x << ", " << star.y << " in field " << seed;
            if (!centre)
                continue;
            const double error = std::hypot(centre->x - star.x, centre->y - star.y);
            EXPECT_LE(error, kCentredWithin)
                << "star at " << star.x << ", " << star.y << " in field " << seed;
            centred += error <= kCentredWithin;
            ++measured;
            sumSquares += error * error;
            worst = std::max(worst, error);
        }
    }
    const double rms = std::sqrt(sumSquares / (2 * std::max(1, measured)));
    std::printf(
        "8-bit JPEG, %zu fields, noise %.0f, click %.1f px off, reach %.1f px: %d of %d centred, rms per "
        "axis %.3f px, worst %.3f px\n",
        std::size(kFields), c.noise, c.offset, c.reach, centred, total, rms, worst);
    EXPECT_LE(rms, 0.1);
}

INSTANTIATE_TEST_SUITE_P(NoiseAndOffsets, CentroidJpegField,
                         testing::Values(JpegCase{10, 0, 6}, JpegCase{10, 1.4, 6}, JpegCase{10, 3, 6},
                                         JpegCase{20, 0, 6}, JpegCase{20, 1.4, 6}, JpegCase{20, 3, 6},
                                         JpegCase{30, 0, 6}, JpegCase{30, 1.4, 6}, JpegCase{30, 3, 6},
                                         JpegCase{40, 0, 6}, JpegCase{40, 1.4, 6}, JpegCase{40, 3, 6},
                                         JpegCase{30, 1.4, 1.5}, JpegCase{40, 1.4, 1.5}));

class CentroidJpegSky : public testing::TestWithParam<double>
{
};

// The same skies without stars give nothing: the lowered threshold and the
// clipped-core rule find no star in 8-bit noise.
TEST_P(CentroidJpegSky, EmptySkyGivesNothing)
{
    const double noise = GetParam();
    for (const FieldKind &field : kFields) {
        const Picture picture = renderJpegField({}, noise, field.seed + 16, field.quality, field.channels);
        int found = 0, clicks = 0;
        for (int y = 30; y < kHeight - 30; y += 20)
            for (int x = 30; x < kWidth - 30; x += 20) {
                const int margin = 6 + centroidPatchMargin;
                found += bool(centroidNear(
                    picture.patch(x - margin, y - margin, 2 * margin + 1, 2 * margin + 1), x, y, 6));
                ++clicks;
            }
        EXPECT_EQ(found, 0) << "of " << clicks << " clicks on an empty sky of noise " << noise << ", field "
                            << field.seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Noise, CentroidJpegSky, testing::Values(5.0, 10.0, 20.0, 30.0, 40.0));
