// vc: length, normalisation, dot product and the spherical conversions.
#include "geometry/vc.h"

#include "geometry/floaterror.h"

#include <cmath>

// Intermediates are long double (80-bit extended on x86-64); every
// assignment to a double member or local is a rounding point.
using ext = long double;

double vc::length() const
{
    const double s = (ext(x) * x + ext(y) * y) + ext(z) * z;
    return std::sqrt(s);
}

void vc::normalize()
{
    const double L = length();
    if (L == 0.0)
        return;
    // Divided by L, not multiplied by 1/L: the quotients differ in the last bit.
    x = ext(x) / L;
    y = ext(y) / L;
    z = ext(z) / L;
}

double vc::dot(vc v) const
{
    return (ext(x) * v.x + ext(y) * v.y) + ext(z) * v.z;
}

void vc::fromSph(double lon, double lat, double r)
{
    z = ext(std::sin(lat)) * r;
    double c = ext(std::cos(lat)) * r;
    x = ext(std::cos(lon)) * c;
    c = ext(std::cos(lat)) * r;
    y = ext(std::sin(lon)) * c;
}

void vc::toSph(double &lon, double &lat, double &r) const
{
    const double L = length();
    r = L;
    // 0 / 0 for the zero vector: the fault leaves lat and lon unwritten.
    if (L == 0.0)
        throw FloatError::invalidOperation();
    const double q = ext(z) / L;
    // asin outside [-1, 1] is the same invalid operation.
    if (!(std::fabs(q) <= 1.0))
        throw FloatError::invalidOperation();
    lat = std::asin(q);
    lon = std::atan2(y, x);
}
