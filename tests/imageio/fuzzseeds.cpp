// Writes the seed corpora of the FITS, PNG, TIFF and camera raw fuzz targets:
//   imageio_fuzz_seeds FUZZ_CORPUS_FOLDER
// into FOLDER/fits, FOLDER/png, FOLDER/tiff and FOLDER/raw. Small files, one of each
// kind the readers tell apart, and a few broken ones.

#include "deeptestutil.h"
#include "formatfixtures.h"

#include <QDir>
#include <QString>

#include <cmath>
#include <cstdio>
#include <limits>

#include <fitsio.h>
#include <png.h>
#include <tiffio.h>

namespace {

bool save(const QString &folder, const char *name, const Bytes &bytes)
{
    QDir().mkpath(folder);
    if (!writeFile(folder + "/" + name, bytes)) {
        std::fprintf(stderr, "cannot write %s/%s\n", qPrintable(folder), name);
        return false;
    }
    return true;
}

Bytes cut(Bytes b, std::size_t keep)
{
    b.resize(std::min(keep, b.size()));
    return b;
}

FitsPicture skyFits(int bitpix, std::vector<long> axes, double level)
{
    FitsPicture s;
    s.bitpix = bitpix;
    s.axes = axes;
    std::size_t n = 1;
    for (long a : axes)
        n *= std::size_t(a);
    s.values = noisySky(n, level, level / 20);
    for (double &v : s.values)
        v = std::round(v);
    s.values[n / 3] = std::round(level * 1.5);
    return s;
}

PngPicture skyPng(int colourType, int depth, bool interlaced)
{
    PngPicture s;
    s.width = 7;
    s.height = 5;
    s.colourType = colourType;
    s.bitDepth = depth;
    s.interlaced = interlaced;
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3
        : colourType == PNG_COLOR_TYPE_RGB_ALPHA          ? 4
        : colourType == PNG_COLOR_TYPE_GRAY_ALPHA         ? 2
                                                          : 1;
    const unsigned top = (1u << depth) - 1;
    for (int i = 0; i < 35 * channels; ++i)
        s.samples.push_back(unsigned(i * 2654435761u >> 7) % (top + 1));
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        for (unsigned i = 0; i <= top; ++i)
            s.palette.push_back(i * 0x010203u);
    return s;
}

TiffPicture skyTiff(std::uint16_t photometric, std::uint16_t samples, std::uint16_t bits,
                    std::uint16_t format)
{
    TiffPicture s;
    s.width = 9;
    s.height = 6;
    s.photometric = photometric;
    s.samplesPerPixel = samples;
    s.bitsPerSample = bits;
    s.sampleFormat = format;
    const unsigned top = bits >= 16 ? 60000 : (1u << bits) - 1;
    for (std::size_t i = 0; i < 54u * samples; ++i)
        s.samples.push_back(format == SAMPLEFORMAT_IEEEFP ? double(i % 17) / 7
                                                          : double(i * 40503u % (top + 1)));
    if (photometric == PHOTOMETRIC_PALETTE)
        for (unsigned i = 0; i <= top; ++i)
            s.palette.push_back(i * 0x030201u);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: imageio_fuzz_seeds FUZZ_CORPUS_FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    bool ok = true;

    const QString f = root + "/fits";
    ok &= save(f, "short16.fits", writeFits(skyFits(16, {8, 6}, 1000)));
    FitsPicture unsigned16 = skyFits(16, {8, 6}, 30000);
    unsigned16.bzero = 32768;
    unsigned16.rowOrder = "TOP-DOWN";
    ok &= save(f, "ushort16_topdown.fits", writeFits(unsigned16));
    FitsPicture float32 = skyFits(-32, {8, 6}, 5);
    float32.values[7] = std::numeric_limits<double>::quiet_NaN();
    ok &= save(f, "float32_nan.fits", writeFits(float32));
    FitsPicture scaled = skyFits(8, {8, 6}, 50);
    scaled.bscale = -2;
    scaled.bzero = 300;
    scaled.blank = 255;
    scaled.values[9] = std::numeric_limits<double>::quiet_NaN();
    ok &= save(f, "byte_scaled_blank.fits", writeFits(scaled));
    ok &= save(f, "double_cube3.fits", writeFits(skyFits(-64, {5, 4, 3}, 1e-3)));
    ok &= save(f, "long64_cube4.fits", writeFits(skyFits(64, {4, 3, 4}, 1e9)));
    FitsPicture extension = skyFits(32, {8, 6}, 1e5);
    extension.emptyPrimary = true;
    ok &= save(f, "int32_extension.fits", writeFits(extension));
    FitsPicture rice = skyFits(16, {16, 6}, 1000);
    rice.compressed = true;
    ok &= save(f, "rice16.fz", writeFits(rice));
    FitsPicture gzip = skyFits(32, {16, 6}, 1e5);
    gzip.compressed = true;
    gzip.compression = GZIP_1;
    ok &= save(f, "gzip32.fz", writeFits(gzip));
    FitsPicture hcompress = skyFits(16, {16, 8}, 1000);
    hcompress.compressed = true;
    hcompress.compression = HCOMPRESS_1;
    ok &= save(f, "hcompress16.fz", writeFits(hcompress));
    ok &= save(f, "bomb.fits", fitsHeaderOnly(16, {60000, 60000}));
    ok &= save(f, "cut_data.fits", cut(writeFits(skyFits(16, {40, 40}, 1000)), 2880 + 1500));
    ok &= save(f, "no_image.fits", fitsHeaderOnly(8, {}));

    const QString p = root + "/png";
    ok &= save(p, "grey16.png", writePng(skyPng(PNG_COLOR_TYPE_GRAY, 16, false)));
    ok &= save(p, "rgba16.png", writePng(skyPng(PNG_COLOR_TYPE_RGB_ALPHA, 16, false)));
    ok &= save(p, "grey_alpha16_interlaced.png", writePng(skyPng(PNG_COLOR_TYPE_GRAY_ALPHA, 16, true)));
    ok &= save(p, "rgb8_interlaced.png", writePng(skyPng(PNG_COLOR_TYPE_RGB, 8, true)));
    ok &= save(p, "palette4.png", writePng(skyPng(PNG_COLOR_TYPE_PALETTE, 4, false)));
    ok &= save(p, "grey1.png", writePng(skyPng(PNG_COLOR_TYPE_GRAY, 1, false)));
    ok &= save(p, "bomb.png", pngHeaderOnly(60000, 60000));
    const Bytes rgb16 = writePng(skyPng(PNG_COLOR_TYPE_RGB, 16, false));
    ok &= save(p, "cut_rgb16.png", cut(rgb16, rgb16.size() - 30));

    const QString t = root + "/tiff";
    ok &= save(t, "grey16.tif", writeTiff(skyTiff(PHOTOMETRIC_MINISBLACK, 1, 16, SAMPLEFORMAT_UINT)));
    TiffPicture planes = skyTiff(PHOTOMETRIC_RGB, 4, 16, SAMPLEFORMAT_UINT);
    planes.planar = PLANARCONFIG_SEPARATE;
    planes.extraSamples = 1;
    ok &= save(t, "rgba16_planes.tif", writeTiff(planes));
    TiffPicture tiles = skyTiff(PHOTOMETRIC_MINISBLACK, 1, 32, SAMPLEFORMAT_IEEEFP);
    tiles.tileSize = 16;
    tiles.compression = COMPRESSION_LZW;
    ok &= save(t, "float_tiles_lzw.tif", writeTiff(tiles));
    TiffPicture signed16 = skyTiff(PHOTOMETRIC_MINISWHITE, 1, 16, SAMPLEFORMAT_INT);
    signed16.compression = COMPRESSION_ADOBE_DEFLATE;
    ok &= save(t, "signed16_miniswhite_deflate.tif", writeTiff(signed16));
    ok &= save(t, "palette8.tif", writeTiff(skyTiff(PHOTOMETRIC_PALETTE, 1, 8, SAMPLEFORMAT_UINT)));
    ok &= save(t, "grey1.tif", writeTiff(skyTiff(PHOTOMETRIC_MINISWHITE, 1, 1, SAMPLEFORMAT_UINT)));
    ok &= save(t, "cmyk8.tif", writeTiff(skyTiff(PHOTOMETRIC_SEPARATED, 4, 8, SAMPLEFORMAT_UINT)));
    ok &= save(t, "bomb.tif", tiffHeaderOnly(60000, 60000));
    Bytes pixels(30 * 2 * 10, 0x40);
    ok &= save(t, "cut_strips.tif", handMadeTiff(30, 20, 4, pixels));

    // DNG mosaics, LibRaw's smallest (22 pixels a side) and a little more.
    const QString r = root + "/raw";
    const auto mosaic = [](std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> cfa) {
        DngPicture dng;
        dng.width = width;
        dng.height = height;
        dng.cfa = cfa;
        for (std::uint32_t i = 0; i < width * height; ++i)
            dng.mosaic.push_back(600 + (i * 37) % 900);
        return dng;
    };
    ok &= save(r, "rggb.dng", writeDng(mosaic(24, 22, {0, 1, 1, 2})));
    DngPicture black = mosaic(30, 24, {2, 1, 1, 0});
    black.black = 512;
    black.white = 4095;
    black.dateTime = "2024:03:01 22:15:30";
    ok &= save(r, "bggr_black.dng", writeDng(black));
    DngPicture mono = mosaic(22, 22, {0, 1, 1, 2});
    mono.monochrome = true;
    ok &= save(r, "mono.dng", writeDng(mono));
    const Bytes grbg = writeDng(mosaic(26, 22, {1, 0, 2, 1}));
    ok &= save(r, "cut_grbg.dng", cut(grbg, grbg.size() - 300));
    return ok ? 0 : 1;
}
