// The "FITS error #n: text" exceptions of the FITS reader.
#pragma once

#include <string>

namespace imagedecode::fits {

// "FITS error #<status>: <cfitsio's text for it>"; cfitsio's message stack
// is emptied first.
[[noreturn]] void throwFitsError(int status);
// "FITS error #<NOT_IMAGE>: no image in the file": cfitsio's own text for
// this status speaks of the "CHDU"; ours of the file.
[[noreturn]] void throwNoImage();
// "FITS error #<DATA_DECOMPRESSION_ERR>: <name> compressed images are not
// supported".
[[noreturn]] void throwUnsupportedCompression(const std::string &name);

} // namespace imagedecode::fits
