#pragma once

// FlatPlate: the three-star model, in which angle is plate scale times pixel distance.

#include "geometry/mat3.h"
#include "plate/calibration.h"

#include <array>
#include <memory>

// The angle between two points of the picture is taken as plateScale()
// times their distance in pixels, the same in every direction; a position
// is solved from its angular distances to the three reference stars.
// Exact at the reference stars, off by about tan t - t at an angle t from them.
class FlatPlate : public Calibration
{
public:
    // The plate of three reference stars, or nullptr when they lie on one
    // great circle of the sky (two equal positions included) or were all
    // clicked at one pixel.
    static std::unique_ptr<FlatPlate> solve(const std::array<ReferenceStar, 3> &stars);

    sph skyAt(double x, double y) const override;
    // "det:… dis2tan:…": the determinant and the scale in degrees per pixel.
    std::string reportLine() const override;

    // Radians per pixel.
    double plateScale() const { return m_plateScale; }
    // Of the matrix whose rows are the reference stars' unit vectors.
    double determinant() const { return m_determinant; }
    const std::array<ReferenceStar, 3> &stars() const { return m_stars; }

private:
    FlatPlate() = default;

    std::array<ReferenceStar, 3> m_stars{};
    // The inverse of the matrix whose rows are the reference stars' unit vectors.
    mat3 m_inverseReferenceMatrix;
    double m_determinant = 0.0;
    double m_plateScale = 0.0;
};

// Makes FlatPlates from three reference stars.
class FlatPlateMethod : public CalibrationMethod
{
public:
    int requiredStars() const override { return 3; }
    // The first three stars.
    std::unique_ptr<Calibration> calibrate(std::span<const ReferenceStar> stars) const override;
};
