#pragma once

// mat3: 3x3 matrices of doubles with determinant, transpose and inverse.

#include "geometry/vc.h"

// A 3x3 matrix of doubles held as three rows. Element (i, j) is component j
// of row i. The default matrix has three rows (1, 0, 0): it is not the
// identity and its determinant is 0.
class mat3
{
public:
    vc row[3];

    mat3() = default;
    mat3(vc r0, vc r1, vc r2)
        : row{r0, r1, r2}
    { }

    double at(int i, int j) const;

    double det() const;
    mat3 transpose() const;
    // The adjugate divided by the determinant. Throws FloatError (division
    // by zero, or invalid operation for 0/0) when det() is exactly 0.
    mat3 inverse() const;

    friend bool operator==(const mat3 &, const mat3 &) = default;
};

// Matrix times column vector: component i is v.dot(row i).
vc operator*(const mat3 &m, vc v);
