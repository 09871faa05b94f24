#pragma once

#include <QImage>
#include <QString>

#include <cstddef>

// Sky image decoding. Every function here returns a QImage of
// Format_RGB32 (32 bits per pixel, alpha byte 0xFF) of the file's own width
// and height, or throws ImageError with the text the user is shown:
//   "Cannot open file <full path>"          the file cannot be opened
//   "Bitmap image is not valid"             no "BM" signature, not one plane,
//                                           or a bitmap kind not supported
//   "Stream read error"                     the file ends inside the bitmap's
//                                           header or colour table
//   "JPEG error #<n>"                       libjpeg's message code <n>
//   "Image too large (<w> x <h> pixels)"    more pixels than imageByteLimit()
//                                           allows, or the allocation failed
// The returned image is the only full-size buffer the load creates.

// Reads the file at path: as a Windows bitmap when its extension is ".bmp"
// in any case, otherwise as JPEG (the content is never sniffed).
QImage loadSkyImage(const QString &path);

// The same decoders on bytes in memory (tests, fuzzing). maxImageBytes caps
// width * height * 4; pass a smaller value to bound memory further.
QImage decodeJpeg(const uchar *data, std::size_t size, qint64 maxImageBytes = -1);
QImage decodeBmp(const uchar *data, std::size_t size, qint64 maxImageBytes = -1);

// The largest picture accepted, in bytes of 32-bit pixels: 1 GiB (268 435 456
// pixels, e.g. 16384 x 16384) or half the machine's physical memory, whichever
// is smaller. Checked against the header's width and height before anything
// large is allocated, so a few hundred bytes announcing 60000 x 60000 pixels
// are refused at once.
qint64 imageByteLimit();
