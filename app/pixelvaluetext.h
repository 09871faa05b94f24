// pixelValueText: the readout of a picture pixel's own value (16-bit, float or the channels of colour).
#pragma once

#include "imageio/deep/picturesamples.h"

#include <QString>

// The value of pixel (x, y) as the picture's samples hold it, for the
// status bar: "值 1234" for a grey pixel (or a colour one whose channels
// agree), "值 R 12 G 34 B 56" for colour, "NaN" for a blank one. Whole
// numbers are written whole, others to six significant digits; never the
// display stretch's grey level.
QString pixelValueText(const imagedecode::PictureSamples &samples, int x, int y);
