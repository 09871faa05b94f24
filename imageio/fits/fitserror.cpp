// The FITS reader's error texts, cfitsio's status number first.
#include "imageio/fits/fitserror.h"

#include "imageio/base/imageerror.h"

#include <fitsio.h>

namespace imagedecode::fits {

// Reports failures as an ImageError whose text leads with a cfitsio status number, emptying
// cfitsio's message stack before each throw so that messages of this failure do not linger into a
// later read.
void throwFitsError(int status)
{
    // FLEN_STATUS leaves room for cfitsio's longest status text and its terminator.
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    fits_clear_errmsg();
    throw ImageError("FITS error #" + std::to_string(status) + ": " + text);
}

void throwNoImage()
{
    fits_clear_errmsg();
    throw ImageError("FITS error #" + std::to_string(NOT_IMAGE) + ": no image in the file");
}

void throwUnsupportedCompression(const std::string &name)
{
    fits_clear_errmsg();
    throw ImageError("FITS error #" + std::to_string(DATA_DECOMPRESSION_ERR) + ": " + name
                     + " compressed images are not supported");
}

} // namespace imagedecode::fits
