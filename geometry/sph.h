#pragma once

// sph: a position in spherical coordinates (longitude, latitude, radius).

#include "geometry/vc.h"

// A position in spherical coordinates: lon and lat in radians, r the radius.
// For sky positions lon is the right ascension, lat the declination, r = 1.
class sph
{
public:
    double lon;
    double lat;
    double r;

    sph(double lon, double lat, double r)
        : lon(lon)
        , lat(lat)
        , r(r)
    { }
    // Through v.toSph; throws FloatError for the zero vector.
    explicit sph(const vc &v);

    vc toVc() const;

    friend bool operator==(const sph &, const sph &) = default;
};
