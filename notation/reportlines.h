#pragma once

// The report's lines: every text the measuring session writes into the report.

#include <cstdint>
#include <string>
#include <vector>

// Lines are UTF-8 without a line break. Angles are radians, pixel positions
// picture pixels (any int32: "%4d" pads below 1000 and widens from 10000).

// The lines that open the report of a picture.
std::vector<std::string> reportHeaderLines(const std::string &pictureFileName);

// "参考星n: X:…  Y:…   RA:…    DEC:…" for reference star `number` (1 to 3).
std::string referenceLine(int number, int32_t x, int32_t y, double ra, double dec);

// "测量星 n: X:…  Y:…   RA:…    DEC:…" for measurement `number` (from 1; two
// characters wide, widening from 100).
std::string measurementLine(int number, int32_t x, int32_t y, double ra, double dec);

// "det:… dis2tan:…" of the flat plate: its signed determinant and its scale
// in degrees per pixel, both "%9.6f".
std::string flatPlateLine(double determinant, double degreesPerPixel);
