// The star search's memory: a solve's extractStars on rendered fields of 6,
// 24 and 54 megapixels, colour JPEG and 16-bit FITS, each in a process of its
// own: the resident memory once the picture is open, the peak while its stars
// are searched, and the search's time.
//
//   bench_starsearch [megapixels ...]
//
// Last, a daylight JPEG of the largest size: what a picture that is not the
// sky costs.
//
// The peak is the kernel's high-water mark (VmHWM), reset after the picture
// is open (/proc/self/clear_refs), so the decoder's own peak is left out.
// With BENCH_STARS=FOLDER set, each search's stars (x, y, flux a line) are
// written there, to compare two versions' lists.

#include "imageio/imageloader.h"
#include "solving/starextraction.h"

#include <fitsio.h>
#include <jpeglib.h>

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kSky = 1000;
constexpr double kNoise = 20;
constexpr double kSigma = 2.8 / 2.3548;
constexpr int kReach = 8;

struct Star
{
    double x = 0, y = 0, flux = 0;
};

// A field 3:2 of about `megapixels`, one star per 2,000 pixels, fluxes
// spread over 7 magnitudes so that the brightest clip; or a daylight
// picture: a bright sky over dark ground with large bright shapes.
struct Field
{
    int width = 0, height = 0;
    bool daylight = false;
    std::vector<Star> stars; // by y; the shapes' centres and radii (as flux) by daylight

    Field(double megapixels, bool isDaylight)
        : daylight(isDaylight)
    {
        width = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
        height = int(std::lround(width / 1.5));
        std::mt19937 random(5);
        std::uniform_real_distribution<double> along(0, width), down(0, height), magnitude(0, 7);
        stars.resize(std::size_t(double(width) * height / 2000));
        for (Star &star : stars)
            star = {along(random), down(random), 2e5 * std::pow(10.0, -0.4 * magnitude(random))};
        if (daylight) {
            stars.resize(40);
            std::uniform_real_distribution<double> radius(height / 40.0, height / 6.0);
            for (Star &shape : stars)
                shape = {along(random), down(random), radius(random)};
        }
        std::sort(stars.begin(), stars.end(), [](const Star &a, const Star &b) { return a.y < b.y; });
    }

    void daylightRow(int y, std::mt19937 &random, std::vector<double> &values) const
    {
        std::normal_distribution<double> noise(0, 5 * kNoise);
        const double horizon = height * 0.55;
        for (int x = 0; x < width; ++x) {
            double value = y < horizon ? 40000 - 20000 * y / horizon : 4000 + 2000 * std::sin(x * 0.01);
            for (const Star &shape : stars)
                if (std::hypot(x - shape.x, y - shape.y) < shape.flux)
                    value += 15000;
            values[std::size_t(x)] = value + noise(random);
        }
    }

    // One row of values: sky, noise and the stars that reach it.
    void row(int y, std::mt19937 &random, std::vector<double> &values) const
    {
        values.assign(std::size_t(width), kSky);
        if (daylight)
            return daylightRow(y, random, values);
        std::normal_distribution<double> noise(0, kNoise);
        for (double &value : values)
            value += noise(random);
        const auto first = std::lower_bound(stars.begin(), stars.end(), y - kReach,
                                            [](const Star &star, double at) { return star.y < at; });
        for (auto star = first; star != stars.end() && star->y <= y + kReach; ++star) {
            const double dy = y - star->y;
            const int x0 = std::max(0, int(star->x) - kReach),
                      x1 = std::min(width - 1, int(star->x) + kReach);
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - star->x;
                values[std::size_t(x)] += star->flux / (2 * M_PI * kSigma * kSigma)
                    * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma));
            }
        }
    }
};

void writeFits(const Field &field, const std::string &path)
{
    fitsfile *file = nullptr;
    int status = 0;
    long axes[2] = {field.width, field.height};
    fits_create_file(&file, ("!" + path).c_str(), &status);
    fits_create_img(file, USHORT_IMG, 2, axes, &status);
    std::mt19937 random(11);
    std::vector<double> values;
    std::vector<unsigned short> row(std::size_t(field.width));
    for (int y = 0; y < field.height && status == 0; ++y) {
        field.row(y, random, values);
        for (int x = 0; x < field.width; ++x)
            row[std::size_t(x)]
                = static_cast<unsigned short>(std::clamp(std::lround(values[std::size_t(x)]), 0L, 65535L));
        long first[2] = {1, y + 1};
        fits_write_pix(file, TUSHORT, first, field.width, row.data(), &status);
    }
    fits_close_file(file, &status);
    if (status != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void writeJpeg(const Field &field, const std::string &path)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(field.width);
    info.image_height = JDIMENSION(field.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::mt19937 random(11);
    std::vector<double> values;
    std::vector<JSAMPLE> row(std::size_t(field.width) * 3);
    for (int y = 0; y < field.height; ++y) {
        field.row(y, random, values);
        for (int x = 0; x < field.width; ++x) {
            const double value = values[std::size_t(x)];
            const long level = std::clamp(std::lround(daylight ? value / 256 : (value - 900) / 8), 0L, 255L);
            // A colour camera's slightly different channels.
            row[std::size_t(x) * 3] = JSAMPLE(level);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(std::min(255L, level + 2));
            row[std::size_t(x) * 3 + 2] = JSAMPLE(std::max(0L, level - 2));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

// A field of /proc/self/status in MB.
double statusMegabytes(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::char_traits<char>::length(key)) / 1024;
    return NAN;
}

// In a child: open the picture, then search its stars; one line of figures.
void measure(const std::string &path, const char *format, double megapixels)
{
    const SkyPicture picture = loadSkyPicture(QString::fromStdString(path));
    const double pictureMegabytes = statusMegabytes("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    const auto start = std::chrono::steady_clock::now();
    const std::vector<DetectedStar> stars = extractStars(*picture.samples);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = statusMegabytes("VmHWM:");
    if (const char *folder = std::getenv("BENCH_STARS")) {
        std::ofstream list(std::string(folder) + "/" + std::to_string(int(megapixels)) + "-" + format
                           + ".txt");
        char line[96];
        for (const DetectedStar &star : stars) {
            std::snprintf(line, sizeof line, "%.6f %.6f %.3f\n", star.x, star.y, star.flux);
            list << line;
        }
    }
    std::printf("| %.0f MP | %s | %.0f MB | %.0f MB | +%.0f MB | %.2f s | %zu |\n", megapixels, format,
                pictureMegabytes, peak, peak - pictureMegabytes, seconds, stars.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atof(argv[i]));
    if (sizes.empty())
        sizes = {6, 24, 54};
    QTemporaryDir folder;
    std::printf("| picture | format | open | peak in the search | above the picture | time | stars |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const double megapixels : sizes) {
        const Field field(megapixels, false);
        const std::string jpeg = folder.filePath(QStringLiteral("field.jpg")).toStdString();
        const std::string fits = folder.filePath(QStringLiteral("field.fits")).toStdString();
        writeJpeg(field, jpeg);
        writeFits(field, fits);
        for (const auto &[path, format] : {std::pair{jpeg, "JPEG"}, std::pair{fits, "FITS"}}) {
            const pid_t child = fork();
            if (child == 0) {
                measure(path, format, megapixels);
                std::_Exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
        }
    }
    const double largest = *std::max_element(sizes.begin(), sizes.end());
    const std::string daylight = folder.filePath(QStringLiteral("daylight.jpg")).toStdString();
    writeJpeg(Field(largest, true), daylight);
    const pid_t child = fork();
    if (child == 0) {
        measure(daylight, "JPEG, daylight", largest);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}
