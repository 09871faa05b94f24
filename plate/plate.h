#pragma once

#include "geometry/Class_mat3.h"
#include "geometry/Class_sph.h"

#include <cstdint>
#include <optional>
#include <string>

// The plate: three reference stars and the calibration derived from them.
// Pixel positions are image pixels (X from the left edge, Y from the top,
// both from 0). Texts returned are UTF-8 report lines without a line break.
class Plate
{
public:
    // 0, 1, 2: reference stars held; 3: calibrated; 3 + n: n measured since.
    int32_t pointCount = 0;
    int32_t refX[3] = {0, 0, 0};
    int32_t refY[3] = {0, 0, 0};
    sph refSph[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // S while solving, its inverse once calibrated.
    mat3 refInv;
    // Radians per pixel.
    double plateScale = 0.0;

    // Stores star number pointCount (requires pointCount <= 2) from its
    // pixel and the entry values: right ascension in tenths of a second of
    // time, declination in seconds of arc. Returns its report line.
    std::string addReference(int32_t x, int32_t y, int32_t raTenths, int32_t decSeconds);

    // Right after the third star. Returns the determinant line when the
    // triple is accepted; std::nullopt, with pointCount back at 2, when the
    // stars lie on a great circle or were all clicked at one pixel.
    std::optional<std::string> solvePlate();

    // Sky position of a pixel (lon = RA in [-pi, pi], lat = Dec, r = 1).
    // Requires pointCount >= 3; changes nothing.
    sph skyAt(int32_t x, int32_t y) const;

    struct Measurement
    {
        sph position;
        std::string line;
    };
    // skyAt plus one more measurement counted and its numbered report line.
    Measurement measureAt(int32_t x, int32_t y);

    bool calibrated() const { return pointCount >= 3; }
    // A new image: back to the first reference star.
    void restart() { pointCount = 0; }
};
