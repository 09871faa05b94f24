// The header rules a FITS file must pass before cfitsio sees any of it.
#pragma once

// The checks a FITS file passes before cfitsio sees any of it.
//
// cfitsio 4.2.0 goes on after a mandatory header card it cannot parse and
// then uses values it never set (a mangled card in an extension header
// gave "NAXIS = 140732338424536 is illegal" on one call and "illegal
// character in keyword" on the next, from the same bytes). So every header
// is read here first, HDU by HDU: each must end with END, and its mandatory
// cards must stand in their places with values cfitsio handles safely:
//   primary     SIMPLE, BITPIX (8, 16, 32, 64, -32, -64), NAXIS (0-999),
//               NAXISn (from 0), data size below 2^59 bytes; no random
//               groups
//   extension   XTENSION ('IMAGE', 'BINTABLE' or 'TABLE'), BITPIX, NAXIS
//               (2 for tables), NAXISn, PCOUNT and GCOUNT (0 and 1 for
//               images), TFIELDS (0-999) for tables
//   compressed  (ZIMAGE = T) ZBITPIX, ZNAXIS (1-6), ZNAXISn (from 1),
//               ZTILEn (1 to ZNAXISn), none of the keywords cfitsio reads
//               for it twice
// Every value of a keyword cfitsio reads by itself, or that is read here
// (BSCALE, BZERO, BLANK, table and compression keywords, ROWORDER...), must
// be of its kind, numbers no longer than 24 characters: cfitsio's messages
// about a value it cannot read overflow their buffers (a fuzzed
// "ZVAL2 = (   2" ended the program).
// The first card must be SIMPLE, so no compressed or foreign file reaches
// cfitsio either (its disk driver would uncompress gzip data in memory). A
// header cut short after the picture's HDU is no fault: cfitsio reads
// nothing past the picture.

#include "imageio/base/bytestream.h"

namespace imagedecode::fits {

// 0 when every header passes, else the cfitsio status that names the first
// fault (NO_SIMPLE, NO_END, BAD_BITPIX, BAD_NAXIS, BAD_NAXES, ...).
int fitsHeaderFault(ByteStream &stream);

} // namespace imagedecode::fits
