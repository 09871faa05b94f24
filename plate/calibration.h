#pragma once

// Calibration: the seam through which every model of the picture's sky is measured.

#include "geometry/sph.h"
#include "plate/referencestar.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// A picture's calibration: the sky position of any picture position.
class Calibration
{
public:
    virtual ~Calibration() = default;

    // Sky position of picture position (x, y) (pixels, centres at whole
    // numbers, any finite value, inside the picture or not): lon = right
    // ascension in [-pi, pi], lat = declination, r = 1. Changes nothing.
    virtual sph skyAt(double x, double y) const = 0;

    // The report's line for this calibration, without a line break.
    virtual std::string reportLine() const = 0;

    // Every line the report gets for it: reportLine() and whatever checks of
    // the reference stars the model makes.
    virtual std::vector<std::string> reportLines() const { return {reportLine()}; }

    // A text this calibration can be made again from, byte for byte in what
    // it gives, by whoever made it (a recovery copy keeps it); "" for one
    // made from reference stars, which are kept instead.
    virtual std::string savedForm() const { return {}; }
};

// A way of making a calibration from reference stars: the model behind it.
class CalibrationMethod
{
public:
    virtual ~CalibrationMethod() = default;

    // Reference stars the model needs before it can calibrate.
    virtual int requiredStars() const = 0;

    // Whether further stars after the calibration refit it (least squares).
    virtual bool refitsWithMoreStars() const { return false; }

    // The calibration from `stars` (at least requiredStars(), in the order
    // of entry), or nullptr when they cannot be solved for.
    virtual std::unique_ptr<Calibration> calibrate(std::span<const ReferenceStar> stars) const = 0;
};
