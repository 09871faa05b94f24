// The size limit every picture is held to, and the checked allocation of one.
#pragma once

#include <QImage>

// The largest picture accepted, in bytes of 32-bit pixels: 1 GiB (268 435 456
// pixels, e.g. 16384 x 16384) or half the machine's physical memory, whichever
// is smaller. Checked against the header's width and height before anything
// large is allocated, so a few hundred bytes announcing 60000 x 60000 pixels
// are refused at once.
qint64 imageByteLimit();

namespace imagedecode {

// A Format_RGB32 image of width x height, or ImageError "Image too large"
// when it would exceed maxImageBytes (negative: imageByteLimit()) or cannot
// be allocated.
QImage allocateImage(qint64 width, qint64 height, qint64 maxImageBytes);
// The same size check alone, for a header read before anything is allocated.
void checkImageSize(qint64 width, qint64 height, qint64 maxImageBytes);
[[noreturn]] void throwTooLarge(qint64 width, qint64 height);

} // namespace imagedecode
