// The result lines of the command line: JSON Lines or a readable table, and the ASTAP route's .ini.
#pragma once

#include "cli/solvejob.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The sky at a solved picture's centre, and how its pixels lie on it.
struct FieldCentre
{
    double raDegrees = 0;
    double decDegrees = 0;
};
FieldCentre centreOf(const SolveReport &report);

// "solved", "not-solved", "unreadable", "exists", "cancelled", "write-failed".
QString statusName(SolveReport::Status status);

// One JSON object: file, status, solved, reason, ra, dec (the centre,
// degrees), scale (″/pixel), rotation (degrees, up from north through
// east), parity, model, stars, rms (″), seconds, wcs (the sidecar written).
QJsonObject jsonOf(const SolveReport &report);
// A compact JSON line, ending with a newline.
QByteArray jsonLine(const QJsonObject &object);

// The table's heading and one row of it.
QByteArray tableHeading();
QByteArray tableRow(const SolveReport &report);

// The linear WCS at the picture's centre, as ASTAP's callers read it:
// the centre as reference pixel (FITS counting), CRVAL there, the CD matrix
// of the projection's derivatives at it, and CDELT/CROTA from that matrix
// as ASTAP derives them (CDELT1 negative for a picture not mirrored,
// CROTA2 the angle its callers take for the field's orientation).
struct CentreWcs
{
    double crpix1 = 0, crpix2 = 0;
    double crval1 = 0, crval2 = 0;
    double cd11 = 0, cd12 = 0, cd21 = 0, cd22 = 0;
    double cdelt1 = 0, cdelt2 = 0;
    double crota1 = 0, crota2 = 0;
};
CentreWcs centreWcsOf(const WcsCalibration &calibration, int width, int height, WcsPixelFrame frame);
