// CatalogueRingSprites: drawing the two kinds of catalogue ring once, and copying them to each star.
#include "widgets/cataloguerings.h"

#include "widgets/viewplacement.h"

#include <QPainter>
#include <QPen>
#include <QtMath>

#include <cmath>

namespace {

// Wide enough to circle a bright star without covering it, in logical pixels.
constexpr double kRadius = 8;
// The drawing's half size: the ring, its edge and antialiasing.
constexpr double kHalfSize = kRadius + 3;
const QColor kMatchedColour(64, 224, 255, 210);
const QColor kUnmatchedColour(64, 224, 255, 140);
const QColor kMatchedEdge(0, 0, 0, 110);
const QColor kUnmatchedEdge(0, 0, 0, 60);

// Far beyond any picture; also keeps the device position in range.
constexpr double kFarthestPosition = 1e12;

} // namespace

const QImage &CatalogueRingSprites::sprite(bool matched, double ratio)
{
    if (ratio != m_ratio) {
        m_matched = QImage();
        m_unmatched = QImage();
        m_ratio = ratio;
    }
    QImage &sprite = matched ? m_matched : m_unmatched;
    if (!sprite.isNull())
        return sprite;
    const int side = qCeil(2 * kHalfSize * ratio);
    sprite = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kHalfSize, kHalfSize);
    painter.setBrush(Qt::NoBrush);
    // A faint dark edge under a thin ring: visible on white stars too.
    painter.setPen(QPen(matched ? kMatchedEdge : kUnmatchedEdge, matched ? 2.6 : 2.2));
    painter.drawEllipse(QPointF(0, 0), kRadius, kRadius);
    painter.setPen(QPen(matched ? kMatchedColour : kUnmatchedColour, matched ? 1.3 : 1.0));
    painter.drawEllipse(QPointF(0, 0), kRadius, kRadius);
    painter.end();
    return sprite;
}

void CatalogueRingSprites::paint(QPainter &painter, const QList<CatalogueRing> &rings, const QRect &exposed,
                                 const PixelGrid &grid, const QTransform &fromContent, double ratio)
{
    const QTransform toDevice = painter.deviceTransform();
    const QTransform fromDevice = toDevice.inverted();
    const QRectF reach(-kHalfSize, -kHalfSize, 2 * kHalfSize, 2 * kHalfSize);
    const QRectF area(exposed);
    // The fainter ones first: a matched ring is never drawn under one.
    for (const bool matched : {false, true}) {
        for (const CatalogueRing &ring : rings) {
            if (ring.matched != matched || !(std::abs(ring.x) < kFarthestPosition)
                || !(std::abs(ring.y) < kFarthestPosition))
                continue;
            const QPointF centre
                = fromContent.map(QPointF(devicePositionOf(ring.x, grid), devicePositionOf(ring.y, grid)));
            // Only what the paint event exposes: many rings stay cheap.
            if (!reach.translated(centre).intersects(area))
                continue;
            const QPointF corner
                = fromDevice.map(QPointF(toDevice.map(centre - QPointF(kHalfSize, kHalfSize)).toPoint()));
            painter.drawImage(corner, sprite(matched, ratio));
        }
    }
}
