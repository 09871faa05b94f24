#pragma once

// The checks a FITS file passes before cfitsio sees any of it. The primary
// header's mandatory cards are read here: SIMPLE = T first (so that no
// compressed or foreign file reaches cfitsio, whose disk driver would
// uncompress gzip data in memory), then BITPIX, NAXIS and NAXISn in their
// places with values cfitsio handles safely: a known BITPIX, NAXIS from 0 to
// 999, NAXISn from 0 with a data size that fits in 64 bits.

#include "imageio/decoders_p.h"

namespace imagedecode {

// 0 when the header passes, else the cfitsio status that names the fault
// (NO_SIMPLE, BAD_BITPIX, BAD_NAXIS, BAD_NAXES).
int fitsHeaderFault(ByteStream &stream);

} // namespace imagedecode
