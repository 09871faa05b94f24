// mat3: determinant, transpose, inverse and matrix times vector, in extended precision.
#include "geometry/mat3.h"

#include "geometry/floaterror.h"

using ext = long double;

static double component(const vc &v, int j)
{
    return j == 0 ? v.x : j == 1 ? v.y : v.z;
}

double mat3::at(int i, int j) const
{
    return component(row[i], j);
}

double mat3::det() const
{
    const double a00 = row[0].x, a01 = row[0].y, a02 = row[0].z;
    const double a10 = row[1].x, a11 = row[1].y, a12 = row[1].z;
    const double a20 = row[2].x, a21 = row[2].y, a22 = row[2].z;
    // Sarrus, in this grouping, all in extended precision until the end.
    const ext P = (ext(a00) * a11 * a22 + ext(a10) * a21 * a02) + ext(a20) * a01 * a12;
    const ext N = (ext(a00) * a21 * a12 + ext(a10) * a01 * a22) + ext(a20) * a11 * a02;
    return P - N;
}

mat3 mat3::transpose() const
{
    return mat3(vc(row[0].x, row[1].x, row[2].x), vc(row[0].y, row[1].y, row[2].y),
                vc(row[0].z, row[1].z, row[2].z));
}

mat3 mat3::inverse() const
{
    const mat3 T = transpose();
    const double d = det();
    static const vc unit[3] = {vc(1, 0, 0), vc(0, 1, 0), vc(0, 0, 1)};
    double q[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // det of T with row j replaced by e_i is the cofactor C_ij.
            mat3 minor = T;
            minor.row[j] = unit[i];
            const double c = minor.det();
            if (d == 0.0)
                throw c == 0.0 ? FloatError::invalidOperation() : FloatError::divisionByZero();
            q[i][j] = ext(c) / d;
        }
    }
    return mat3(vc(q[0][0], q[1][0], q[2][0]), vc(q[0][1], q[1][1], q[2][1]), vc(q[0][2], q[1][2], q[2][2]));
}

vc operator*(const mat3 &m, vc v)
{
    return vc(v.dot(m.row[0]), v.dot(m.row[1]), v.dot(m.row[2]));
}
