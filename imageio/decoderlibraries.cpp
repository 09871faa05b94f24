#include "imageio/decoderlibraries.h"

#include <cmath>
#include <cstdio>

#include <fitsio.h>
#include <jpeglib.h>
#include <libraw/libraw_version.h>
#include <png.h>
#include <tiffvers.h>

#define SIDEREON_STRINGIFY2(x) #x
#define SIDEREON_STRINGIFY(x) SIDEREON_STRINGIFY2(x)

QList<DecoderLibrary> decoderLibraries()
{
    // cfitsio gives its version as major + minor / 100 + micro / 10000
    // (4.2.0 is 4.02); shown the way it is released.
    float fitsNumber = 0;
    fits_get_version(&fitsNumber);
    const long hundredths = std::lround(double(fitsNumber) * 10000);
    const QString fitsVersion = QStringLiteral("%1.%2.%3")
                                    .arg(hundredths / 10000)
                                    .arg(hundredths / 100 % 100)
                                    .arg(hundredths % 100);
    return {
        {QStringLiteral("libjpeg-turbo"), QStringLiteral(SIDEREON_STRINGIFY(LIBJPEG_TURBO_VERSION))},
        {QStringLiteral("cfitsio"), fitsVersion},
        {QStringLiteral("libpng"), QString::fromLatin1(png_get_libpng_ver(nullptr))},
        {QStringLiteral("libtiff"),
         QStringLiteral("%1.%2.%3")
             .arg(TIFFLIB_MAJOR_VERSION)
             .arg(TIFFLIB_MINOR_VERSION)
             .arg(TIFFLIB_MICRO_VERSION)},
        {QStringLiteral("LibRaw"),
         QStringLiteral("%1.%2.%3")
             .arg(LIBRAW_MAJOR_VERSION)
             .arg(LIBRAW_MINOR_VERSION)
             .arg(LIBRAW_PATCH_VERSION)},
    };
}
