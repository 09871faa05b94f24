// MarkSprites: drawing a mark's ring and number once, and copying it to where each mark lies.
#include "widgets/marksprites.h"

#include "widgets/viewplacement.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <cmath>
#include <utility>

namespace {

const QColor kReferenceColour(255, 214, 0);
const QColor kMeasurementColour(0, 229, 255);
const QColor kHaloColour(0, 0, 0, 210);
// Where a mark's centre lies in its drawing, in logical pixels.
const QPointF kSpriteAnchor(14, 26);

// A measurement's centre this near a reference star's (logical pixels)
// would print its number over the star's: it goes below the ring instead.
constexpr double kLabelClash = 14;

// Far beyond any picture; also keeps the device position in range.
constexpr double kFarthestPosition = 1e12;

} // namespace

const QImage &MarkSprites::sprite(const PictureMark &mark, bool labelBelow, double ratio,
                                  const QFont &baseFont)
{
    // Drawn once per number and kind: a thousand marks are a thousand
    // blits, not a thousand rings and ninefold texts.
    if (ratio != m_ratio || m_sprites.size() > 4096) {
        m_sprites.clear();
        m_ratio = ratio;
    }
    const bool reference = mark.kind == PictureMark::Kind::Reference;
    const qint64 key = (qint64(mark.number) * 2 + (reference ? 1 : 0)) * 2 + (labelBelow ? 1 : 0);
    const auto found = m_sprites.constFind(key);
    if (found != m_sprites.constEnd())
        return *found;

    QFont font = baseFont;
    font.setPixelSize(11);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString label = QString::number(mark.number);
    const double radius = reference ? 6 : 4;
    const QPointF labelAt = labelBelow ? QPointF(radius + 3, radius + 12) : QPointF(radius + 3, -radius - 1);
    const QSizeF size(kSpriteAnchor.x() + labelAt.x() + metrics.horizontalAdvance(label) + 3,
                      kSpriteAnchor.y() + (labelBelow ? labelAt.y() + metrics.descent() + 2 : radius + 8));
    QImage sprite(qCeil(size.width() * ratio), qCeil(size.height() * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kSpriteAnchor);
    painter.setFont(font);
    const QColor colour = reference ? kReferenceColour : kMeasurementColour;
    // A dark halo under every stroke, so that the marks show on white stars
    // as well as on the dark sky.
    for (const auto &[pen, width] : {std::pair{kHaloColour, 3.2}, std::pair{colour, 1.4}}) {
        painter.setPen(QPen(pen, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(0, 0), radius, radius);
        if (reference) {
            const double inner = radius + 2;
            const double outer = radius + 6;
            painter.drawLine(QPointF(inner, 0), QPointF(outer, 0));
            painter.drawLine(QPointF(-inner, 0), QPointF(-outer, 0));
            painter.drawLine(QPointF(0, inner), QPointF(0, outer));
            painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        }
    }
    painter.setPen(kHaloColour);
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1),
                                 QPointF(-1, -1), QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1)})
        painter.drawText(labelAt + offset, label);
    painter.setPen(colour);
    painter.drawText(labelAt, label);
    painter.end();
    return *m_sprites.insert(key, sprite);
}

void MarkSprites::paint(QPainter &painter, const QList<PictureMark> &marks, const QRect &exposed,
                        const PixelGrid &grid, const QTransform &fromContent, double ratio, const QFont &font)
{
    const QTransform toDevice = painter.deviceTransform();
    const QTransform fromDevice = toDevice.inverted();
    // Wide enough for the ring and a number of ten digits, below it too.
    const QRectF reach(-kSpriteAnchor, QSizeF(kSpriteAnchor.x() + 90, kSpriteAnchor.y() + 26));
    const QRectF area(exposed);
    const auto centreOf = [&](const PictureMark &mark) {
        return fromContent.map(QPointF(devicePositionOf(mark.x, grid), devicePositionOf(mark.y, grid)));
    };
    const auto inRange = [](const PictureMark &mark) {
        return std::abs(mark.x) < kFarthestPosition && std::abs(mark.y) < kFarthestPosition;
    };
    // The few reference stars, for the measurements made on them.
    QList<QPointF> references;
    for (const PictureMark &mark : marks) {
        if (mark.kind == PictureMark::Kind::Reference && inRange(mark))
            references.append(centreOf(mark));
    }
    for (const PictureMark &mark : marks) {
        if (!inRange(mark))
            continue;
        const QPointF centre = centreOf(mark);
        // Only what the paint event exposes: many marks stay cheap.
        if (!reach.translated(centre).intersects(area))
            continue;
        bool labelBelow = false;
        if (mark.kind == PictureMark::Kind::Measurement) {
            for (const QPointF &star : references)
                labelBelow = labelBelow
                    || (std::abs(star.x() - centre.x()) < kLabelClash
                        && std::abs(star.y() - centre.y()) < kLabelClash);
        }
        // On whole device pixels, so that the sprite is copied, not resampled.
        const QPointF corner = fromDevice.map(QPointF(toDevice.map(centre - kSpriteAnchor).toPoint()));
        painter.drawImage(corner, sprite(mark, labelBelow, ratio, font));
    }
}
