// vc, sph and mat3: exact results of the extended-precision arithmetic, and the FloatErrors.
#include "geometry/mat3.h"
#include "geometry/sph.h"
#include "geometry/vc.h"
#include "geometry/floaterror.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Compares with no tolerance, so an expected value must be the very double the calculation gives.
void expectVc(const vc &v, double x, double y, double z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// a * d loses its last bits in double but not in extended precision, so
// a * d - b * c tells the two evaluations apart.
const double a = 1 + std::ldexp(1.0, -27);
const double b = 1 + std::ldexp(1.0, -26);
// a * a is 1 + 2^-26 + 2^-54 and b * b is 1 + 2^-25 + 2^-52, so a * a - b * b is -(2^-26 + 3 *
// 2^-54). A double near 1 has steps of 2^-52, so it would lose the 2^-54 of a * a.
const double exactDifference = -(std::ldexp(1.0, -26) + 3 * std::ldexp(1.0, -54));

TEST(Vc, DefaultIsUnitX)
{
    expectVc(vc(), 1, 0, 0);
    expectVc(sph(0, 0, 1).toVc(), 1, 0, 0);
}

TEST(Vc, NormalizeDividesEachComponent)
{
    vc zero(0, 0, 0);
    // A zero vector has no direction; normalize leaves it as it is instead of dividing by 0.
    zero.normalize();
    expectVc(zero, 0, 0, 0);

    // A multiplication by 1/5 would give 0.6000000000000001.
    vc v(3, 4, 0);
    v.normalize();
    expectVc(v, 0.6, 0.8, 0);

    vc ones(1, 1, 1);
    ones.normalize();
    const double third = 1 / std::sqrt(3.0);
    expectVc(ones, third, third, third);
}

TEST(Vc, DotAndLengthCarryExtendedPrecision)
{
    // The second vector carries -b, which turns the sum of products into a * a - b * b.
    EXPECT_EQ(vc(a, b, 0).dot(vc(a, -b, 0)), exactDifference);
    EXPECT_EQ(vc(3, 4, 12).length(), 13);
}

TEST(Vc, FromSphAtThePole)
{
    vc v;
    // The double pi / 2 lies slightly below a quarter turn, so its cosine is about 6.1e-17. The
    // test pins that x keeps this remainder and isn't forced to 0.
    v.fromSph(0, pi / 2, 1);
    EXPECT_EQ(v.z, 1);
    EXPECT_EQ(v.x, std::cos(pi / 2));
    EXPECT_GT(v.x, 6e-17);
    EXPECT_LT(v.x, 6.2e-17);
    EXPECT_EQ(v.y, 0);
}

struct ToSphCase : NamedCase
{
    vc v;
    double lon, lat, r;
};

class ToSph : public testing::TestWithParam<ToSphCase>
{
};

TEST_P(ToSph, Converts)
{
    const ToSphCase &c = GetParam();
    const sph s(c.v);
    EXPECT_DOUBLE_EQ(s.lon, c.lon);
    EXPECT_DOUBLE_EQ(s.lat, c.lat);
    EXPECT_DOUBLE_EQ(s.r, c.r);
}

// Longitudes come out between -pi and pi, with minus x at +pi. On the z axis, where longitude has
// no meaning, it is 0. The vector (0, 3, 4) has length 5 and so latitude asin(4 / 5).
INSTANTIATE_TEST_SUITE_P(Vectors, ToSph,
                         testing::Values(ToSphCase{"minusX", vc(-1, 0, 0), pi, 0, 1},
                                         ToSphCase{"minusY", vc(0, -1, 0), -pi / 2, 0, 1},
                                         ToSphCase{"zAxisKeepsLength", vc(0, 0, 2), 0, pi / 2, 2},
                                         ToSphCase{"nonUnitKeepsLength", vc(0, 3, 4), pi / 2, std::asin(0.8),
                                                   5}),
                         caseName);

TEST(Sph, RoundTripWrapsLongitude)
{
    const sph back(sph(4, 0.5, 1).toVc());
    // 4 radians is more than pi, so it returns one full turn lower, at about -2.283.
    EXPECT_NEAR(back.lon, 4 - 2 * pi, 1e-15);
    EXPECT_NEAR(back.lat, 0.5, 1e-15);
    EXPECT_NEAR(back.r, 1, 1e-15);
}

TEST(Sph, ZeroVectorIsAnInvalidOperationAfterRadius)
{
    // The odd start values show which outputs were written before the error: r becomes 0, while
    // lat and lon keep 8 and 7.
    double lon = 7, lat = 8, r = 9;
    try {
        vc(0, 0, 0).toSph(lon, lat, r);
        FAIL() << "no error";
    } catch (const FloatError &e) {
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(lat, 8);
    EXPECT_EQ(lon, 7);
    EXPECT_THROW(sph(vc(0, 0, 0)), FloatError);
}

// The three vectors are the rows of the matrix.
const mat3 identity(vc(1, 0, 0), vc(0, 1, 0), vc(0, 0, 1));

void expectMat(const mat3 &m, const mat3 &expected)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.at(i, j), expected.at(i, j)) << "element " << i << ", " << j;
}

struct DetCase : NamedCase
{
    mat3 m;
    double det;
};

class Det : public testing::TestWithParam<DetCase>
{
};

TEST_P(Det, Sarrus)
{
    EXPECT_EQ(GetParam().m.det(), GetParam().det);
}

// Swapping two rows of the identity flips the sign, and the diagonal gives 2 * 4 * 8 = 64. In
// extendedIntermediates the last row and column reduce the determinant to a * a - b * b, so
// rounding the products to double would show.
INSTANTIATE_TEST_SUITE_P(
    Matrices, Det,
    testing::Values(DetCase{"identity", identity, 1}, DetCase{"defaultHasThreeEqualRows", mat3(), 0},
                    DetCase{"rowsExchanged", mat3(vc(0, 1, 0), vc(1, 0, 0), vc(0, 0, 1)), -1},
                    DetCase{"diagonal", mat3(vc(2, 0, 0), vc(0, 4, 0), vc(0, 0, 8)), 64},
                    DetCase{"extendedIntermediates", mat3(vc(a, b, 0), vc(b, a, 0), vc(0, 0, 1)),
                            exactDifference}),
    caseName);

TEST(Mat3, DefaultRowsAreUnitX)
{
    expectMat(mat3(), mat3(vc(1, 0, 0), vc(1, 0, 0), vc(1, 0, 0)));
}

TEST(Mat3, TransposeAndInverseOfIdentity)
{
    expectMat(identity.transpose(), identity);
    expectMat(identity.inverse(), identity);
}

TEST(Mat3, InverseOfDiagonal)
{
    const mat3 m(vc(2, 0, 0), vc(0, 4, 0), vc(0, 0, 8));
    expectMat(m.inverse(), mat3(vc(0.5, 0, 0), vc(0, 0.25, 0), vc(0, 0, 0.125)));
}

TEST(Mat3, InverseIsNotTheTransposedInverse)
{
    // A diagonal matrix equals its transpose and can't reveal swapped indices. Here the 2 in the
    // first row must come back as -2 in the first row, not in the first column.
    const mat3 m(vc(1, 2, 0), vc(0, 1, 0), vc(0, 0, 1));
    expectMat(m.inverse(), mat3(vc(1, -2, 0), vc(0, 1, 0), vc(0, 0, 1)));
    expectMat(m.transpose(), mat3(vc(1, 0, 0), vc(2, 1, 0), vc(0, 0, 1)));
}

TEST(Mat3, TimesVector)
{
    const mat3 m(vc(1, 2, 0), vc(0, 1, 0), vc(0, 0, 1));
    // Each component is a row times the vector: the first is 1 * 0 + 2 * 1 = 2.
    expectVc(m * vc(0, 1, 0), 2, 1, 0);
    expectVc(m * vc(1, 0, 0), 1, 0, 0);
}

TEST(Mat3, InverseTimesMatrixIsIdentity)
{
    const mat3 m(sph(0.3, 0.2, 1).toVc(), sph(0.5, -0.1, 1).toVc(), sph(0.35, 0.6, 1).toVc());
    const mat3 inv = m.inverse();
    for (int i = 0; i < 3; ++i) {
        // The inverse times column i of the matrix must give unit vector i; the comparisons i ==
        // 0, 1 and 2 below serve as its components, 1 or 0.
        const vc column(m.at(0, i), m.at(1, i), m.at(2, i));
        const vc e = inv * column;
        EXPECT_NEAR(e.x, i == 0, 1e-14);
        EXPECT_NEAR(e.y, i == 1, 1e-14);
        EXPECT_NEAR(e.z, i == 2, 1e-14);
    }
}

struct SingularCase : NamedCase
{
    mat3 m;
    const char *message;
};

class SingularInverse : public testing::TestWithParam<SingularCase>
{
};

TEST_P(SingularInverse, FailsAndLeavesTheMatrix)
{
    const mat3 m = GetParam().m;
    // A copy taken first, to show that a failed inverse leaves its matrix untouched.
    const mat3 before = m;
    try {
        (void)m.inverse();
        FAIL() << "no error";
    } catch (const FloatError &e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_EQ(m, before);
}

// Both determinants are 0, and the first division picks the message. With three equal rows it is 0
// / 0, an invalid operation; with the zero row the first cofactor is 1 * 1 - 0 * 0 = 1, and 1 / 0
// is a division by zero.
INSTANTIATE_TEST_SUITE_P(Matrices, SingularInverse,
                         testing::Values(
                             // The first cofactor is 0 as well: 0 / 0.
                             SingularCase{"default", mat3(), "Invalid floating point operation"},
                             SingularCase{"zeroRow", mat3(vc(0, 0, 0), vc(0, 1, 0), vc(0, 0, 1)),
                                          "Floating point division by zero"}),
                         caseName);

TEST(Mat3, GreatCircleStarsAreDependent)
{
    // With latitude 0 the three vectors lie in the plane z = 0, so the determinant vanishes
    // whatever the longitudes.
    const mat3 m(sph(0.1, 0, 1).toVc(), sph(0.7, 0, 1).toVc(), sph(2.0, 0, 1).toVc());
    EXPECT_LT(std::fabs(m.det()), 1e-16);
}

} // namespace
