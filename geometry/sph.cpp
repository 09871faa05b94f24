// sph: conversion to and from Cartesian vectors.
#include "geometry/sph.h"

sph::sph(const vc &v)
    : lon(0)
    , lat(0)
    , r(0)
{
    v.toSph(lon, lat, r);
}

vc sph::toVc() const
{
    vc v;
    v.fromSph(lon, lat, r);
    return v;
}
