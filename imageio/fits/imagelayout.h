// The picture's HDU in a FITS file: finding it, and the shape cfitsio gives it.
#pragma once

#include <QtGlobal>

#include <vector>

#include <fitsio.h>

namespace imagedecode::fits {

struct ImageLayout
{
    int bitpix = 0;
    int naxis = 0;
    std::vector<LONGLONG> axes;
    // Exactly three planes (further axes of length 1): red, green, blue.
    bool colour = false;
};

// For each plane read (1 or 3), how many rows from the first the file can
// deliver; rows past that are shown black.
using ReadableRowsPerPlane = std::vector<qint64>;

// Moves to the first HDU with an image of two or more axes, none of them
// empty; throws "FITS error #n" when there is none.
ImageLayout findImage(fitsfile *file);

} // namespace imagedecode::fits
