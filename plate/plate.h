#pragma once

// Plate: calibration from three reference stars, and the sky position of any pixel.

#include "geometry/mat3.h"
#include "geometry/sph.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The plate: three reference stars and the calibration derived from them.
//
// The angle between two points of the picture is taken as plateScale()
// times their distance in pixels, the same in every direction; a position
// is solved from its angular distances to the three reference stars.
// Pixel positions are picture pixels: X from the left edge, Y from the top,
// both from 0, any int32. Angles are radians. Texts returned are UTF-8
// report lines without a line break.
//
// A plate goes: 0, 1, 2 reference stars held -> (third star) solving ->
// calibrated, with any number of measurements since. restart() goes back
// to no star from anywhere.
class Plate
{
public:
    struct ReferenceStar
    {
        int32_t x = 0;
        int32_t y = 0;
        // lon = right ascension, lat = declination, r = 1.
        sph sky{0, 0, 0};
    };

    struct Measurement
    {
        sph position;
        std::string line;
    };

    // Stores the next reference star from its pixel and the entry values:
    // right ascension in tenths of a second of time, declination in seconds
    // of arc (signed). Returns its report line. Only while fewer than three
    // stars are held (throws std::logic_error otherwise); after the third,
    // solvePlate() must follow.
    std::string addReference(int32_t x, int32_t y, int32_t raTenths, int32_t decSeconds);

    // Right after the third star. Returns the determinant line when the
    // triple is accepted, and the plate is calibrated. Returns std::nullopt
    // when the stars lie on one great circle of the sky (two equal positions
    // included) or were all clicked at one pixel: the third star is dropped
    // and two are held again. Throws std::logic_error when not right after
    // the third star.
    std::optional<std::string> solvePlate();

    // Sky position of a pixel: lon = right ascension in [-pi, pi] (atan2),
    // lat = declination, r = 1. Only when calibrated (std::logic_error
    // otherwise); changes nothing.
    sph skyAt(int32_t x, int32_t y) const;

    // skyAt() plus one more measurement counted and its numbered line.
    Measurement measureAt(int32_t x, int32_t y);

    // Takes back the last reference star while no measurement has been made
    // since the calibration: a calibrated plate goes back to two stars held,
    // like a rejected third star. Returns false (and changes nothing) when
    // there is no star to take back or measurements were made.
    bool undoLastReference();
    bool canUndoLastReference() const
    {
        return m_pointCount >= 1 && m_pointCount <= 3 && (m_calibrated || m_pointCount < 3);
    }

    // Back to the first reference star (a new picture).
    void restart()
    {
        m_pointCount = 0;
        m_calibrated = false;
    }

    // Reference stars held: 0 to 3 (3 while solving and once calibrated).
    int referenceCount() const { return m_pointCount < 3 ? m_pointCount : 3; }
    bool isCalibrated() const { return m_calibrated; }
    // Measurements since the calibration.
    int32_t measurementCount() const { return isCalibrated() ? m_pointCount - 3 : 0; }
    // Star i, 0 <= i < referenceCount().
    const ReferenceStar &reference(int i) const { return m_stars.at(static_cast<std::size_t>(i)); }
    // Radians per pixel of the last accepted calibration; 0 before any.
    double plateScale() const { return m_plateScale; }

private:
    // 0, 1, 2: stars held; 3: solving or calibrated; 3 + n: n measured.
    int32_t m_pointCount = 0;
    // The three stars held have passed solvePlate().
    bool m_calibrated = false;
    std::array<ReferenceStar, 3> m_stars{};
    // The inverse of the matrix whose rows are the reference stars' unit
    // vectors, of the last accepted calibration.
    mat3 m_inverseReferenceMatrix;
    double m_plateScale = 0.0;
};
