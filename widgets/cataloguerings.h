#pragma once

// CatalogueRingSprites: the faint rings of catalogue stars, drawn once and copied over the picture.

#include "widgets/cataloguering.h"
#include "widgets/pixelgrid.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>

class QPainter;

// Paints catalogue stars over the picture view as thin, semi-transparent
// cyan rings with a faint dark edge, so that they show on black sky and on
// white stars without hiding either; matched stars a little stronger. One
// drawing per kind and screen scale, copied to each ring.
class CatalogueRingSprites
{
public:
    // Paints the rings that reach into the logical rectangle `exposed`;
    // `fromContent`, `grid` and `ratio` as MarkSprites::paint takes them.
    void paint(QPainter &painter, const QList<CatalogueRing> &rings, const QRect &exposed,
               const PixelGrid &grid, const QTransform &fromContent, double ratio);

private:
    const QImage &sprite(bool matched, double ratio);

    QImage m_matched;
    QImage m_unmatched;
    double m_ratio = 0;
};
