#pragma once

// MarkSprites: the rings and numbers of the marks, drawn once each and copied over the picture.

#include "widgets/picturemark.h"
#include "widgets/pixelgrid.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>

class QPainter;

// Paints marks over the picture view: a reference star as a yellow ring
// with four ticks, a measurement as a smaller cyan ring, each with its
// number beside it and a dark halo under every stroke; a measurement on a
// reference star has its number below its ring, clear of the star's. Each mark's drawing
// (its sprite) is made once per number and kind and screen scale, so a
// thousand marks are a thousand copies.
class MarkSprites
{
public:
    // Paints the marks that reach into the logical rectangle `exposed`,
    // each centred on its picture position. `fromContent` takes device
    // pixels counted from the picture's first one to the painter's
    // coordinates; `ratio` is the device pixel ratio, `font` the one the
    // numbers are drawn from.
    void paint(QPainter &painter, const QList<PictureMark> &marks, const QRect &exposed,
               const PixelGrid &grid, const QTransform &fromContent, double ratio, const QFont &font);

private:
    // labelBelow: the number under the ring, clear of a reference star's.
    const QImage &sprite(const PictureMark &mark, bool labelBelow, double ratio, const QFont &font);

    // Each mark's ring and number, by number, kind and label place.
    QHash<qint64, QImage> m_sprites;
    double m_ratio = 0;
};
