// SolveOptions: the hints and the time limit a user sets for the solves of one camera's pictures, kept in QSettings.
#pragma once

#include "solving/solvehints.h"

#include <QSize>
#include <QString>

#include <optional>
#include <string>

struct SolveOptions
{
    enum class Scale { Automatic, Range, Optics };

    // Automatic: what the picture's header says, else the scale of the
    // last solution of a picture of this size. Range: scaleLow to
    // scaleHigh, arcseconds per pixel. Optics: from the focal length (mm)
    // and the pixel size (µm, binned), ±10 %.
    Scale scale = Scale::Automatic;
    double scaleLow = 1;
    double scaleHigh = 10;
    double focalLengthMm = 500;
    double pixelSizeUm = 3.76;

    // Where the field probably is: a right ascension and declination as a
    // catalogue prints them (parseCoordinatePair), and how far from it the
    // centre may be, degrees.
    bool usePosition = false;
    QString position;
    double radiusDegrees = 10;

    // The wall-clock limit of a solve, seconds.
    double timeLimitSeconds = 60;

    // The scale that Optics gives, arcseconds per pixel.
    double opticsScale() const;
    // `automatic` (the header's and the remembered hints) with what these
    // options set instead. A position that does not read is left out.
    SolveHints applyTo(SolveHints automatic) const;
};

// The position text as degrees (right ascension, declination), or nothing
// when it is not a coordinate pair in range.
std::optional<std::pair<double, double>> positionDegrees(const QString &text);

// Which camera a picture comes from, as far as its file tells: the FITS
// INSTRUME with the picture's size, else the size alone. A settings key.
QString cameraKey(const std::string &fitsHeader, QSize size);

// The options kept for `camera`; the defaults (with the time limit of
// "solving/timeLimitSeconds", 60 s unless set) for one never set.
SolveOptions savedSolveOptions(const QString &camera);
void saveSolveOptions(const QString &camera, const SolveOptions &options);
