#include "imageio/decoderlibraries.h"

#include <cstdio>

#include <fitsio.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffvers.h>

#define SIDEREON_STRINGIFY2(x) #x
#define SIDEREON_STRINGIFY(x) SIDEREON_STRINGIFY2(x)

QList<DecoderLibrary> decoderLibraries()
{
    float fitsVersion = 0;
    fits_get_version(&fitsVersion);
    return {
        {QStringLiteral("libjpeg-turbo"), QStringLiteral(SIDEREON_STRINGIFY(LIBJPEG_TURBO_VERSION))},
        {QStringLiteral("cfitsio"), QString::number(double(fitsVersion), 'f', 3)},
        {QStringLiteral("libpng"), QString::fromLatin1(png_get_libpng_ver(nullptr))},
        {QStringLiteral("libtiff"),
         QStringLiteral("%1.%2.%3")
             .arg(TIFFLIB_MAJOR_VERSION)
             .arg(TIFFLIB_MINOR_VERSION)
             .arg(TIFFLIB_MICRO_VERSION)},
    };
}
