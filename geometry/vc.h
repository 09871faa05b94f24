#pragma once

// A Cartesian 3-vector of doubles. Each operation carries its arithmetic in
// 80-bit extended precision (long double on x86-64) and rounds to double
// only where a value is stored or returned, so results are reproducible to
// the last bit.
class vc
{
public:
    double x = 1.0;
    double y = 0.0;
    double z = 0.0;

    // The default vector is (1, 0, 0), not the zero vector.
    vc() = default;
    vc(double x, double y, double z)
        : x(x)
        , y(y)
        , z(z)
    { }

    double length() const;
    // Scales to length 1; the zero vector is left as it is.
    void normalize();
    double dot(vc v) const;
    // lon, lat in radians; r the radius.
    void fromSph(double lon, double lat, double r);
    // Writes r, then lat, then lon (lon in [-pi, pi] from atan2). Throws
    // FloatError (invalid operation) for the zero vector after r is written.
    void toSph(double &lon, double &lat, double &r) const;

    friend bool operator==(const vc &, const vc &) = default;
};
