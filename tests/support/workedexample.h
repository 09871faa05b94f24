#pragma once

// The worked example every calibration test starts from: three reference
// stars near 6h +20°, and the lines the program writes for them.

#include <cstdint>

struct WorkedStar
{
    int32_t x;
    int32_t y;
    // The entry dialog's values: tenths of a second of time, seconds of arc.
    int32_t raTenths;
    int32_t decSeconds;
    // The same as typed into the dialog's fields.
    const char *raText;
    const char *decText;
    // The star's report line.
    const char *referenceLine;
};

// 6h00m57s +20°09'19", 5h59m06s +20°06'39", 6h00m07s +19°49'20".
inline constexpr WorkedStar kWorkedExample[3] = {
    {100, 120, 216570, 72559, "06h00m57s", "+20d09m19s",
     "参考星1: X: 100  Y: 120   RA:06h00m57s    DEC:+20d09'19\""},
    {880, 200, 215460, 72399, "05h59m06s", "+20d06m39s",
     "参考星2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'39\""},
    {450, 720, 216070, 71360, "06h00m07s", "+19d49m20s",
     "参考星3: X: 450  Y: 720   RA:06h00m07s    DEC:+19d49'20\""},
};
inline constexpr const char *kWorkedCalibrationLine = "det: 0.000041 dis2tan: 0.000556";
// Measured at (500, 400), then at the second reference star's pixel (off by
// the misfit of the scale).
inline constexpr const char *kWorkedMeasurementLine1
    = "测量星 1: X: 500  Y: 400   RA:06h00m00s    DEC:+20d00'01\"";
inline constexpr const char *kWorkedMeasurementLine2
    = "测量星 2: X: 880  Y: 200   RA:05h59m06s    DEC:+20d06'43\"";
