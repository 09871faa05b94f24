// Checks centroidNear on rendered noisy 8-bit JPEG fields whose bright stars are clipped at 255.
#include "centroid/centroid.h"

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

constexpr int kFieldWidth = 580;
constexpr int kFieldHeight = 400;
constexpr double kSky = 72;
constexpr double kFwhmToSigma = 1 / 2.3548200450309493;

struct FieldStar
{
    double x = 0;
    double y = 0;
    double fwhm = 2.5;
    double height = 1000; // the Gaussian's height above the sky, grey levels
};

// A grey 8-bit picture as the program reads it: samples as floats, 255 the limit.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<float> values;

    SamplePatch patch(int x0, int y0, int w, int h) const
    {
        SamplePatch p;
        p.width = w;
        p.height = h;
        p.x0 = x0;
        p.y0 = y0;
        p.saturationLevel = 255;
        p.values.assign(std::size_t(w) * std::size_t(h), NAN);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int x = x0 + c, y = y0 + r;
                if (x >= 0 && y >= 0 && x < width && y < height)
                    p.values[std::size_t(r) * std::size_t(w) + std::size_t(c)]
                        = values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            }
        return p;
    }
};

// The field rendered (stars integrated over each pixel by 4 x 4 sub-samples,
// Gaussian noise, rounded and clipped to 0..255), compressed by libjpeg at
// `quality` and decoded again. In colour each channel has noise of its own,
// libjpeg halves the chroma both ways (its default), and a pixel's value is
// the mean of its channels, as the program reads a colour picture.
enum class Channels { Grey, Colour };
Picture renderJpegField(const std::vector<FieldStar> &stars, double noise, unsigned seed, int quality,
                        Channels channels)
{
    std::vector<double> field(std::size_t(kFieldWidth) * kFieldHeight, kSky);
    for (const FieldStar &s : stars) {
        const double sigma = s.fwhm * kFwhmToSigma;
        const int reach = int(std::ceil(6 * sigma)) + 1;
        const int sx = int(std::lround(s.x)), sy = int(std::lround(s.y));
        for (int y = std::max(0, sy - reach); y <= std::min(kFieldHeight - 1, sy + reach); ++y)
            for (int x = std::max(0, sx - reach); x <= std::min(kFieldWidth - 1, sx + reach); ++x) {
                double sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const double dx = x - 0.375 + 0.25 * i - s.x;
                        const double dy = y - 0.375 + 0.25 * j - s.y;
                        sum += std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                    }
                field[std::size_t(y) * kFieldWidth + std::size_t(x)] += s.height * sum / 16;
            }
    }
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    const int components = channels == Channels::Colour ? 3 : 1;
    std::vector<JSAMPLE> samples(field.size() * std::size_t(components));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i]
            = JSAMPLE(std::clamp(std::lround(field[i / std::size_t(components)] + gauss(rng)), 0L, 255L));

    jpeg_compress_struct out{};
    jpeg_error_mgr errors{};
    out.err = jpeg_std_error(&errors);
    jpeg_create_compress(&out);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    out.image_width = kFieldWidth;
    out.image_height = kFieldHeight;
    out.input_components = components;
    out.in_color_space = channels == Channels::Colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, quality, TRUE);
    jpeg_start_compress(&out, TRUE);
    for (int y = 0; y < kFieldHeight; ++y) {
        JSAMPROW row = samples.data() + std::size_t(y) * kFieldWidth * std::size_t(components);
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

// Bright stars at random places at least kSpacing pixels apart and 8 from
// the edges, clipped at 255 over 2 to 32 pixels.
constexpr double kSpacing = 12;
std::vector<FieldStar> scatterStars(int count, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> px(8, kFieldWidth - 9), py(8, kFieldHeight - 9);
    std::uniform_real_distribution<double> fwhm(2.0, 3.6), height(600, 3500);
    std::vector<FieldStar> stars;
    while (int(stars.size()) < count) {
        const FieldStar s{px(rng), py(rng), fwhm(rng), height(rng)};
        if (std::all_of(stars.begin(), stars.end(),
                        [&](const FieldStar &o) { return std::hypot(o.x - s.x, o.y - s.y) >= kSpacing; }))
            stars.push_back(s);
    }
    return stars;
}

// A click as the window makes it: the pixel `offset` pixels from the star in
// a random direction, searching `reach` pixels around it.
std::optional<StarCentre> clickNear(const Picture &picture, const FieldStar &star, double offset,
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
// A star is centred when its measured centre is this close to the truth; a
// click that takes the pixel is 0.5 px or more off on one axis at least.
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
        const std::vector<FieldStar> stars = scatterStars(kStarsPerField, rng);
        const Picture picture = renderJpegField(stars, c.noise, seed, field.quality, field.channels);
        for (const FieldStar &star : stars) {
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
        for (int y = 30; y < kFieldHeight - 30; y += 20)
            for (int x = 30; x < kFieldWidth - 30; x += 20) {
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
