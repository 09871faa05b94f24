#pragma once

// PictureMark: a clicked star as the picture view marks it.

#include <cstdint>

// A star the user has clicked, shown over the picture: a reference star or
// a measured position, with the number the report gives it.
struct PictureMark
{
    enum class Kind { Reference, Measurement };

    PictureMark() = default;
    // A whole picture pixel, as a click gives it.
    PictureMark(int32_t x, int32_t y, int number, Kind kind)
        : x(x)
        , y(y)
        , number(number)
        , kind(kind)
    { }
    // Any picture position, such as a star's centroid.
    PictureMark(double x, double y, int number, Kind kind)
        : x(x)
        , y(y)
        , number(number)
        , kind(kind)
    { }

    // The picture position, pixel centres at whole numbers: column and row
    // from 0 at the top-left, pixel column i spanning i - 0.5 .. i + 0.5.
    double x = 0;
    double y = 0;
    int number = 0;
    Kind kind = Kind::Measurement;

    bool operator==(const PictureMark &) const = default;
};
