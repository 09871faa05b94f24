#pragma once

// fitTanSip: a TAN or TAN-SIP world coordinate system fitted to catalogue matches by least squares.

#include "skywcs/cataloguematch.h"
#include "skywcs/wcscalibration.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

struct TanSipFit
{
    // The fitted calibration (origin: a solution, its matched stars and rms
    // set), or nullptr with `error` saying why.
    std::unique_ptr<WcsCalibration> calibration;
    // Its FITS header, top-down frame (FITS pixel (i, j) at X = i - 1,
    // Y = j - 1), as 80-character cards ending with END.
    std::string header;
    // The SIP order fitted (0: plain TAN); lower than asked when the stars
    // were too few (fewer than twice the polynomial's terms).
    int sipOrder = 0;
    // Per match, in the order given: between its catalogue position and
    // the calibration's skyAt at its pixel, seconds of arc.
    std::vector<double> residualsArcsec;
    double rmsArcsec = 0;
    std::string error;
};

// Whether a fit's header holds the inverse polynomials AP and BP, which
// readers going from sky to pixel need; wcslib and so the calibration
// invert A and B themselves. A fit that only tests an order or finds stray
// stars leaves them out: they took a tenth of a hinted frame's time.
enum class SipInverse { Fitted, Omitted };

// Least squares over all matches: the reference pixel at the picture's
// middle, the tangent point moved until it is the sky there, the CD matrix
// and the SIP polynomials A, B of `sipOrder` (0 to 7) fitted together in the
// tangent plane. Needs at least 3 matches (plain TAN) and a picture size.
TanSipFit fitTanSip(std::span<const CatalogueMatch> matches, int width, int height, int sipOrder,
                    SipInverse inverse = SipInverse::Fitted);

// The SIP order worth fitting for a field whose diagonal spans
// `fieldDiagonalDegrees` with `matchCount` matches: 0 below 1° (a lens's
// distortion is then below the centroids' noise), 3 above (the radial
// distortion of a lens is odd: order 2 removes none of it), 5 beyond 8°
// with 500 matches or more (the fifth-order term of a wide lens; with
// fewer matches its noise at the corners outweighs it). Measured on a
// distorted 10° field: see tests/skywcs/tansipfit_test.cpp.
int sipOrderForField(double fieldDiagonalDegrees, int matchCount);
