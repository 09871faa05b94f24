// CameraShot, what a camera raw file says of the exposure that made it.
#pragma once

#include <QString>

// As LibRaw reads them from the raw file's EXIF; a field the file does not
// give is empty or 0.
struct CameraShot
{
    // The maker and the model as LibRaw names them ("Nikon", "D750" for a
    // file that says "NIKON CORPORATION", "NIKON D750").
    QString make;
    QString model;
    // The camera's clock when the exposure started, "yyyy-MM-ddTHH:mm:ss",
    // in whatever time zone the camera was set to (EXIF keeps none).
    QString clockTime;
    double exposureSeconds = 0;
    double isoSpeed = 0;
    double aperture = 0;
    double focalLengthMm = 0;
};
