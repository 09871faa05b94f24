// What the solving benchmarks share about rendered fields: the Tycho-2 index stars, the FITS and JPEG files, medians.
#pragma once

#include "tycho2stars.h"

#include <fitsio.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace renderedsky {

// A 16-bit FITS with its rows stored bottom-up, as a camera writes them, so
// that it shows as rendered.
inline void writeFits(const std::string &path, const std::vector<uint16_t> &samples, int width, int height)
{
    std::remove(path.c_str());
    fitsfile *file = nullptr;
    int status = 0;
    long axes[2] = {width, height};
    fits_create_file(&file, path.c_str(), &status);
    fits_create_img(file, USHORT_IMG, 2, axes, &status);
    std::vector<uint16_t> flipped(samples.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(samples.begin() + std::ptrdiff_t(height - 1 - y) * width, width,
                    flipped.begin() + std::ptrdiff_t(y) * width);
    fits_write_img(file, TUSHORT, 1, LONGLONG(flipped.size()), flipped.data(), &status);
    fits_close_file(file, &status);
    if (status != 0) {
        std::fprintf(stderr, "cannot write %s (cfitsio status %d)\n", path.c_str(), status);
        std::exit(1);
    }
}

// A grey JPEG through a linear stretch: the sky at 6 of 255, a star
// peaking about 4000 counts above it clipped.
inline void writeJpeg(const std::string &path, const std::vector<uint16_t> &samples, int width, int height)
{
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[x] = JSAMPLE(
                std::clamp(std::lround((samples[std::size_t(y) * width + x] - 900.0) / 16), 0L, 255L));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace renderedsky
