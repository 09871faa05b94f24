// Opening speed and peak memory of loadSkyImage, side by side with the
// floor: a minimal libjpeg-turbo loader that decodes straight into one
// malloc'ed 32-bit buffer (the BMP floor reads the rows into such a buffer).
//
// The images (24 and 96 megapixels) are generated once into a folder
// (argument 1, default /tmp/sidereon-bench-images) and kept for later runs.
// Each measurement runs in a child process of its own, so that every peak
// resident size (ru_maxrss from wait4) belongs to that one load; the time
// is the wall time of the load inside the child. The table gives the median
// time and the largest peak over the repetitions.

#include "imageio/imageloader.h"
#include "imageio/imageerror.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Kind { Baseline444, Baseline420, Progressive, Grey, Bitmap };

struct Case
{
    const char *label;
    Kind kind;
    int width;
    int height;
    int repetitions;
};

std::string fileNameOf(const Case &c)
{
    const char *stem = c.kind == Kind::Baseline444 ? "base444"
        : c.kind == Kind::Baseline420               ? "base420"
        : c.kind == Kind::Progressive               ? "prog420"
        : c.kind == Kind::Grey                      ? "grey"
                                                    : "rgb24";
    return std::string(stem) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height)
        + (c.kind == Kind::Bitmap ? ".bmp" : ".jpg");
}

// A plausible sky: dark noisy background with a faint gradient and a few
// thousand stars of several sizes and tints. Produced row by row.
class SkyGenerator
{
public:
    SkyGenerator(int width, int height)
        : width_(width)
        , height_(height)
    {
        const int count = int(std::int64_t(width) * height / 4000);
        for (int i = 0; i < count; ++i) {
            Star s;
            s.x = int(next() % unsigned(width));
            s.y = int(next() % unsigned(height));
            s.radius = 1 + int(next() % 4);
            s.r = 150 + int(next() % 106);
            s.g = 150 + int(next() % 106);
            s.b = 150 + int(next() % 106);
            stars_.push_back(s);
        }
        std::sort(stars_.begin(), stars_.end(), [](const Star &a, const Star &b) { return a.y < b.y; });
    }

    // Fills one row of RGB bytes.
    void row(int y, unsigned char *rgb)
    {
        const int base = 12 + 20 * y / height_;
        for (int x = 0; x < width_; ++x) {
            const int n = int(next() & 15);
            rgb[3 * x] = static_cast<unsigned char>(base + n);
            rgb[3 * x + 1] = static_cast<unsigned char>(base + n + 2);
            rgb[3 * x + 2] = static_cast<unsigned char>(base + n + 6);
        }
        while (first_ < stars_.size() && stars_[first_].y + 4 < y)
            ++first_;
        for (std::size_t i = first_; i < stars_.size() && stars_[i].y - 4 <= y; ++i) {
            const Star &s = stars_[i];
            const int dy = std::abs(y - s.y);
            if (dy > s.radius)
                continue;
            for (int x = std::max(0, s.x - s.radius); x <= std::min(width_ - 1, s.x + s.radius); ++x) {
                const int d = std::abs(x - s.x) + dy;
                const int fall = 1 + d * d;
                rgb[3 * x] = static_cast<unsigned char>(std::max<int>(rgb[3 * x], s.r / fall));
                rgb[3 * x + 1] = static_cast<unsigned char>(std::max<int>(rgb[3 * x + 1], s.g / fall));
                rgb[3 * x + 2] = static_cast<unsigned char>(std::max<int>(rgb[3 * x + 2], s.b / fall));
            }
        }
    }

private:
    struct Star
    {
        int x, y, radius, r, g, b;
    };
    unsigned next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int width_, height_;
    unsigned state_ = 2463534242u;
    std::vector<Star> stars_;
    std::size_t first_ = 0;
};

void put16(std::FILE *f, unsigned v)
{
    std::fputc(int(v & 0xff), f);
    std::fputc(int((v >> 8) & 0xff), f);
}

void put32(std::FILE *f, std::uint32_t v)
{
    put16(f, v & 0xffff);
    put16(f, v >> 16);
}

void generate(const Case &c, const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    SkyGenerator sky(c.width, c.height);
    std::vector<unsigned char> rgb(std::size_t(c.width) * 3);
    if (c.kind == Kind::Bitmap) {
        const std::uint32_t stride = (std::uint32_t(c.width) * 3 + 3) & ~3u;
        std::fputc('B', f);
        std::fputc('M', f);
        put32(f, 54 + stride * std::uint32_t(c.height));
        put32(f, 0);
        put32(f, 54);
        put32(f, 40);
        put32(f, std::uint32_t(c.width));
        put32(f, std::uint32_t(c.height));
        put16(f, 1);
        put16(f, 24);
        for (int i = 0; i < 6; ++i)
            put32(f, 0);
        std::vector<unsigned char> row(stride, 0);
        for (int y = 0; y < c.height; ++y) {
            sky.row(y, rgb.data());
            for (int x = 0; x < c.width; ++x) {
                row[3 * x] = rgb[3 * x + 2];
                row[3 * x + 1] = rgb[3 * x + 1];
                row[3 * x + 2] = rgb[3 * x];
            }
            std::fwrite(row.data(), 1, stride, f);
        }
        std::fclose(f);
        return;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(c.width);
    cinfo.image_height = JDIMENSION(c.height);
    const bool grey = c.kind == Kind::Grey;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (c.kind == Kind::Baseline444) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (c.kind == Kind::Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        sky.row(int(cinfo.next_scanline), rgb.data());
        if (grey)
            for (int x = 0; x < c.width; ++x)
                rgb[x] = static_cast<unsigned char>((rgb[3 * x] * 77 + rgb[3 * x + 1] * 151 + rgb[3 * x + 2] * 28) >> 8);
        JSAMPROW rows[1] = {rgb.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

// The floor: one malloc'ed 32-bit buffer, libjpeg-turbo writing BGRA rows
// straight into it. Returns a checksum so nothing is optimised away.
unsigned floorJpeg(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        std::exit(2);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * 4;
    auto *pixels = static_cast<unsigned char *>(std::malloc(stride * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {pixels + stride * cinfo.output_scanline};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const unsigned sum = pixels[stride * (cinfo.output_height / 2) + 4 * (cinfo.output_width / 2)];
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    std::free(pixels);
    return sum;
}

// The bitmap floor: 24-bit rows read into the tail of each 32-bit row and
// widened in place.
unsigned floorBmp(const std::string &path, int width, int height)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f || std::fseek(f, 54, SEEK_SET) != 0)
        std::exit(2);
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t fileStride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    auto *pixels = static_cast<unsigned char *>(std::malloc(stride * height + 4));
    for (int y = height - 1; y >= 0; --y) {
        unsigned char *row = pixels + stride * y;
        unsigned char *tail = row + stride - std::size_t(width) * 3;
        if (std::fread(tail, 1, std::size_t(width) * 3, f) != std::size_t(width) * 3)
            std::exit(3);
        std::fseek(f, long(fileStride - std::size_t(width) * 3), SEEK_CUR);
        for (int x = 0; x < width; ++x) {
            const unsigned char *s = tail + 3 * x;
            const std::uint32_t v = 0xff000000u | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
    std::fclose(f);
    const unsigned sum = pixels[stride * (height / 2)];
    std::free(pixels);
    return sum;
}

struct Sample
{
    double seconds = 0;
    long peakKiB = 0;
};

// Runs one load in a child process of its own.
Sample measure(const std::string &path, const Case &c, bool floor)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(4);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        unsigned sum = 0;
        try {
            if (floor)
                sum = c.kind == Kind::Bitmap ? floorBmp(path, c.width, c.height) : floorJpeg(path);
            else
                sum = unsigned(loadSkyImage(QString::fromStdString(path)).pixel(c.width / 2, c.height / 2));
        } catch (const ImageError &e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            _exit(5);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (void)sum;
        if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds)
            _exit(6);
        _exit(0);
    }
    close(fds[1]);
    Sample s;
    if (read(fds[0], &s.seconds, sizeof s.seconds) != sizeof s.seconds)
        s.seconds = -1;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        s.seconds = -1;
    s.peakKiB = usage.ru_maxrss;
    return s;
}

Sample summarize(std::vector<Sample> samples)
{
    std::sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.seconds < b.seconds; });
    Sample s = samples[samples.size() / 2];
    for (const Sample &x : samples)
        s.peakKiB = std::max(s.peakKiB, x.peakKiB);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp/sidereon-bench-images";
    QDir().mkpath(QString::fromStdString(folder));

    const Case cases[] = {
        {"24 MP baseline 4:4:4", Kind::Baseline444, 6000, 4000, 7},
        {"24 MP baseline 4:2:0", Kind::Baseline420, 6000, 4000, 7},
        {"24 MP progressive 4:2:0", Kind::Progressive, 6000, 4000, 7},
        {"24 MP grayscale", Kind::Grey, 6000, 4000, 7},
        {"24 MP BMP 24-bit", Kind::Bitmap, 6000, 4000, 7},
        {"96 MP baseline 4:4:4", Kind::Baseline444, 12000, 8000, 5},
        {"96 MP baseline 4:2:0", Kind::Baseline420, 12000, 8000, 5},
        {"96 MP progressive 4:2:0", Kind::Progressive, 12000, 8000, 5},
        {"96 MP grayscale", Kind::Grey, 12000, 8000, 5},
    };

    for (const Case &c : cases) {
        const std::string path = folder + "/" + fileNameOf(c);
        if (!QFileInfo::exists(QString::fromStdString(path))) {
            std::fprintf(stderr, "generating %s\n", path.c_str());
            generate(c, path);
        }
    }

    std::printf("%-26s %9s %10s %10s %7s %10s %10s %9s\n", "image", "file MB", "floor ms", "ours ms",
                "ratio", "floor MB", "ours MB", "extra MB");
    for (const Case &c : cases) {
        const std::string path = folder + "/" + fileNameOf(c);
        std::vector<Sample> floorSamples, ourSamples;
        // Alternate so that both see the same machine state.
        for (int i = 0; i < c.repetitions; ++i) {
            floorSamples.push_back(measure(path, c, true));
            ourSamples.push_back(measure(path, c, false));
        }
        const Sample f = summarize(floorSamples);
        const Sample o = summarize(ourSamples);
        std::printf("%-26s %9.1f %10.1f %10.1f %7.3f %10.1f %10.1f %9.1f\n", c.label,
                    double(QFileInfo(QString::fromStdString(path)).size()) / 1e6, f.seconds * 1e3,
                    o.seconds * 1e3, o.seconds / f.seconds, f.peakKiB / 1024.0, o.peakKiB / 1024.0,
                    (o.peakKiB - f.peakKiB) / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
