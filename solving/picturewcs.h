#pragma once

// The world coordinates a picture brings with it: a .wcs sidecar file beside it, or its FITS header.

#include "skywcs/wcscalibration.h"

#include <QCoreApplication>
#include <QSize>
#include <QString>

#include <memory>
#include <string>

struct PictureWcs
{
    // The calibration found, or nullptr.
    std::shared_ptr<const WcsCalibration> calibration;
    // For the status bar: where it came from, or why a WCS that was there
    // could not be used (empty when the picture brings none).
    QString message;
};

// The picture at `picturePath`, `size` pixels, with `fitsHeader` (empty for
// pictures other than FITS). A sidecar file of the same base name with the
// extension .wcs (sky.jpg + sky.wcs) wins over the header: it is written for
// the picture afterwards, by a plate solver, while a camera's or telescope's
// header WCS is often a pointing guess. A sidecar of a FITS picture lies in
// the picture's FITS frame (bottom-up unless ROWORDER says otherwise), of
// any other picture top-down. A sidecar that cannot be read falls back to
// the header, and the message says so.
PictureWcs readPictureWcs(const QString &picturePath, QSize size, const std::string &fitsHeader);
