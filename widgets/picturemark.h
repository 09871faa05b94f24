#pragma once

#include <cstdint>

// A star the user has clicked, shown over the picture: a reference star or
// a measured position, with the number the report gives it.
struct PictureMark
{
    enum class Kind
    {
        Reference,
        Measurement
    };

    // The picture pixel (column and row from 0 at the top-left).
    int32_t x = 0;
    int32_t y = 0;
    int number = 0;
    Kind kind = Kind::Measurement;

    bool operator==(const PictureMark &) const = default;
};
