// CatalogueOverlay: the catalogue stars of the accepted plate solution as faint rings over the picture.
#pragma once

#include "widgets/cataloguering.h"

#include <QList>

class Calibration;
class PictureView;
class WcsCalibration;
struct SolveResult;

// Keeps the picture view's catalogue rings for as long as the calibration
// they were drawn for is the session's: a new picture, a new solution, typed
// stars completing another calibration, or an undo takes them away. They
// are never part of the report; a recovery copy does not bring them back
// (the restored calibration is made anew and has none).
class CatalogueOverlay
{
public:
    explicit CatalogueOverlay(PictureView *view);

    // The solution's matched stars and the index stars in its field,
    // projected through `solution` to pixels; those outside the picture
    // left out, index stars that are matched ones given once (as matched).
    static QList<CatalogueRing> ringsOf(const SolveResult &result, const WcsCalibration &solution);

    // Shows `rings` for as long as `calibration` (the session's, not owned)
    // stays in force.
    void show(QList<CatalogueRing> rings, const Calibration *calibration);
    // Takes the rings away unless `calibration` is the one they were drawn for.
    void follow(const Calibration *calibration);

private:
    PictureView *m_view;
    const Calibration *m_calibration = nullptr;
};
