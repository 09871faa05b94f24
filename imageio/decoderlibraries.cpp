#include "imageio/decoderlibraries.h"

#include <cstdio>

#include <jpeglib.h>

#define SIDEREON_STRINGIFY2(x) #x
#define SIDEREON_STRINGIFY(x) SIDEREON_STRINGIFY2(x)

QList<DecoderLibrary> decoderLibraries()
{
    return {
        {QStringLiteral("libjpeg-turbo"), QStringLiteral(SIDEREON_STRINGIFY(LIBJPEG_TURBO_VERSION))},
    };
}
