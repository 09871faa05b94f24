// The first implementation of the 236-level grey dither, kept to check the current one pixel for pixel.
#pragma once

#include "imageio/greydither.h"

#include <cstdint>

namespace greydither_oracle {

// Dithers one row exactly as imagedecode::ditherGreyRow first did, one
// pixel at a time; same state, same output.
void ditherGreyRow(imagedecode::GreyDitherState &state, const unsigned char *samples, std::uint32_t *out);

} // namespace greydither_oracle
