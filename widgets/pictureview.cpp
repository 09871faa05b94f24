#include "widgets/pictureview.h"

#include "widgets/errorbox.h"

#include <QFont>
#include <QFontMetrics>
#include <QtMath>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Positions carry a little floating-point noise: n / 1.5 * 1.5 may come
// back as n - 1e-13.
constexpr double kTolerance = 1e-6;

int floorOf(double value)
{
    return static_cast<int>(std::floor(value + kTolerance));
}

int ceilOf(double value)
{
    return static_cast<int>(std::ceil(value - kTolerance));
}

// Scroll bars count in int.
int clampedToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max() / 2));
}

// Logical pixels one wheel line or arrow key scrolls, as QScrollArea does.
constexpr int kScrollStep = 20;
// The smallest zoom the fit may choose, so that a zoom is never 0.
constexpr double kMinimumZoom = 1.0 / 4096;

const QColor kReferenceColour(255, 214, 0);
const QColor kMeasurementColour(0, 229, 255);
const QColor kHaloColour(0, 0, 0, 210);
// Where a mark's centre lies in its drawing, in logical pixels.
const QPointF kSpriteAnchor(14, 26);

// The zoom step after or before `zoom`, if there is one.
std::optional<double> stepAbove(double zoom)
{
    const QList<double> &steps = PictureView::zoomSteps();
    const auto next = std::upper_bound(steps.begin(), steps.end(), zoom * (1 + kTolerance));
    return next == steps.end() ? std::nullopt : std::optional<double>(*next);
}

std::optional<double> stepBelow(double zoom)
{
    const QList<double> &steps = PictureView::zoomSteps();
    const auto next = std::lower_bound(steps.begin(), steps.end(), zoom * (1 - kTolerance));
    return next == steps.begin() ? std::nullopt : std::optional<double>(*std::prev(next));
}

} // namespace

PictureView::PictureView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setCursor(Qt::CrossCursor);
    viewport()->setCursor(Qt::CrossCursor);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    viewport()->setMouseTracking(true);
    // Every device pixel is painted here, the grey margin included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    updateScrollBars();
}

PictureView::~PictureView() = default;

const QList<double> &PictureView::zoomSteps()
{
    static const QList<double> steps = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                                        2.0 / 3,  1.0,      1.5,     2.0,     3.0,      4.0,      6.0,
                                        8.0,      12.0,     16.0,    24.0,    32.0};
    return steps;
}

void PictureView::setPicture(QImage picture)
{
    // The old reductions go first, so that two pictures' worth never meet.
    m_pyramid.clear();
    m_picture = std::move(picture);
    if (!m_picture.isNull() && m_picture.format() != QImage::Format_RGB32)
        m_picture.convertTo(QImage::Format_RGB32);
    m_pyramid.build(m_picture);
    m_marks.clear();
    m_paintFailed = false;
    const bool zoomed = m_zoom != 1;
    m_zoom = 1;
    m_wheelZoom = 0;
    m_rescrolling = true;
    updateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    m_rescrolling = false;
    viewport()->update();
    if (zoomed)
        emit zoomChanged(m_zoom);
}

void PictureView::setMarks(QList<PictureMark> marks)
{
    m_marks = std::move(marks);
    viewport()->update();
}

void PictureView::setMarksVisible(bool visible)
{
    if (visible == m_marksVisible)
        return;
    m_marksVisible = visible;
    viewport()->update();
}

// ---------------------------------------------------------------- geometry

PictureView::Placement PictureView::placement() const
{
    return placementFor(viewport()->size());
}

PictureView::Placement PictureView::placementFor(QSize viewportSize) const
{
    Placement place;
    place.ratio = viewport()->devicePixelRatioF();
    place.windowOffset = viewport()->mapTo(window(), QPoint(0, 0));
    const double r = place.ratio;
    const QPoint a = place.windowOffset;
    // Qt clips the viewport's painting to its logical rectangle scaled and
    // rounded to device pixels. The pointer goes to the widget at its
    // position rounded to whole logical pixels, so on a scaled screen the
    // last device pixels before the right and bottom edges go to the
    // neighbour (frame or scroll bar): the picture stops short of them.
    place.origin = QPoint(qRound(a.x() * r), qRound(a.y() * r));
    const int right = std::min(qRound((a.x() + viewportSize.width()) * r),
                               ceilOf((a.x() + viewportSize.width() - 0.5) * r));
    const int bottom = std::min(qRound((a.y() + viewportSize.height()) * r),
                                ceilOf((a.y() + viewportSize.height() - 0.5) * r));
    place.area = QSize(std::max(0, right - place.origin.x()), std::max(0, bottom - place.origin.y()));
    return place;
}

QPoint PictureView::scrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QSize PictureView::contentSize(const PixelGrid &grid) const
{
    if (m_picture.isNull())
        return {0, 0};
    return {clampedToInt(grid.firstDevicePixel(m_picture.width())),
            clampedToInt(grid.firstDevicePixel(m_picture.height()))};
}

void PictureView::updateScrollBars()
{
    const Placement place = placement();
    // On a screen of another scale factor the same part stays in view.
    const double rescale = place.ratio / m_scrollRatio;
    m_scrollRatio = place.ratio;
    const QSize content = contentSize(grid(place.ratio));
    const int step = std::max(1, qRound(kScrollStep * place.ratio));
    QScrollBar *bars[] = {horizontalScrollBar(), verticalScrollBar()};
    const int contentExtent[] = {content.width(), content.height()};
    const int areaExtent[] = {place.area.width(), place.area.height()};
    for (int i = 0; i < 2; ++i) {
        const int value = qRound(bars[i]->value() * rescale);
        bars[i]->setSingleStep(step);
        bars[i]->setPageStep(std::max(1, areaExtent[i]));
        bars[i]->setRange(0, std::max(0, contentExtent[i] - areaExtent[i]));
        if (rescale != 1)
            bars[i]->setValue(value);
    }
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    guarded(this, [this] { updateScrollBars(); });
}

// -------------------------------------------------------------- the mouse

QPoint PictureView::windowDevicePixelOf(const QSinglePointEvent &event) const
{
    const Placement place = placement();
    // Events from the window system carry the window position unrounded in
    // scenePosition() (the native device pixel divided by the ratio), while
    // position() is it rounded to a whole logical pixel and moved into the
    // viewport. Events sent to the viewport directly (tests, wheel events)
    // have no window position there; their own position is all there is.
    const QPointF rounded = event.position() + QPointF(place.windowOffset);
    QPointF inWindow = event.scenePosition();
    if (std::abs(inWindow.x() - rounded.x()) > 0.5 + kTolerance
        || std::abs(inWindow.y() - rounded.y()) > 0.5 + kTolerance)
        inWindow = rounded;
    return {floorOf(inWindow.x() * place.ratio), floorOf(inWindow.y() * place.ratio)};
}

std::optional<QPoint> PictureView::pixelAtWindowDevicePixel(QPoint devicePixel) const
{
    if (m_picture.isNull())
        return std::nullopt;
    const Placement place = placement();
    const QPoint inArea = devicePixel - place.origin;
    if (inArea.x() < 0 || inArea.y() < 0 || inArea.x() >= place.area.width()
        || inArea.y() >= place.area.height())
        return std::nullopt;
    const PixelGrid g = grid(place.ratio);
    const QPoint scroll = scrollPosition();
    const int64_t x = g.pixelAt(inArea.x() + scroll.x());
    const int64_t y = g.pixelAt(inArea.y() + scroll.y());
    if (x < 0 || y < 0 || x >= m_picture.width() || y >= m_picture.height())
        return std::nullopt;
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

void PictureView::reportPointer()
{
    if (!m_pointer || !viewport()->underMouse())
        return;
    if (const std::optional<QPoint> pixel = pixelAtWindowDevicePixel(*m_pointer))
        emit hovered(pixel->x(), pixel->y());
}

bool PictureView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        m_pointer.reset();
    return QAbstractScrollArea::viewportEvent(event);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    guarded(this, [&] {
        m_pointer = windowDevicePixelOf(*event);
        if (const std::optional<QPoint> pixel = pixelAtWindowDevicePixel(*m_pointer))
            emit pressed(pixel->x(), pixel->y());
    });
}

void PictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click as this event alone; it
    // is a click on the picture like any other.
    mousePressEvent(event);
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    guarded(this, [&] {
        m_pointer = windowDevicePixelOf(*event);
        if (const std::optional<QPoint> pixel = pixelAtWindowDevicePixel(*m_pointer))
            emit hovered(pixel->x(), pixel->y());
    });
}

void PictureView::wheelEvent(QWheelEvent *event)
{
    guarded(this, [&] {
        // A wheel event's position is rounded to a whole logical pixel;
        // where it agrees with the last movement's exact device pixel, that
        // one stays.
        const QPoint at = windowDevicePixelOf(*event);
        const double slack = 0.5 * placement().ratio + 1;
        if (!m_pointer || std::abs(m_pointer->x() - at.x()) > slack || std::abs(m_pointer->y() - at.y()) > slack)
            m_pointer = at;

        if (!(event->modifiers() & Qt::ControlModifier)) {
            QAbstractScrollArea::wheelEvent(event);
            return;
        }
        event->accept();
        // Fine-grained wheels send parts of a notch; a step per whole notch.
        m_wheelZoom += event->angleDelta().y();
        const QPointF anchor = QPointF(*m_pointer - placement().origin) + QPointF(0.5, 0.5);
        for (; m_wheelZoom >= 120; m_wheelZoom -= 120) {
            if (const std::optional<double> next = stepAbove(m_zoom))
                zoomAround(*next, anchor);
        }
        for (; m_wheelZoom <= -120; m_wheelZoom += 120) {
            if (const std::optional<double> next = stepBelow(m_zoom))
                zoomAround(*next, anchor);
        }
    });
}

void PictureView::scrollContentsBy(int, int)
{
    // Device pixels of a scaled screen are no whole logical pixels, so the
    // viewport cannot be shifted; it is drawn anew, which is cheap.
    viewport()->update();
    if (!m_rescrolling)
        guarded(this, [this] { reportPointer(); });
}

// --------------------------------------------------------------- the zoom

QPointF PictureView::middleAnchor() const
{
    const QSize area = placement().area;
    return {area.width() / 2.0, area.height() / 2.0};
}

void PictureView::zoomAround(double factor, QPointF anchor)
{
    factor = std::clamp(factor, kMinimumZoom, kMaximumZoom);
    if (factor == m_zoom)
        return;
    const double ratio = placement().ratio;
    const QPointF picturePoint = (anchor + QPointF(scrollPosition())) / grid(ratio).scale();
    m_zoom = factor;
    const double scale = grid(ratio).scale();
    m_rescrolling = true;
    updateScrollBars();
    horizontalScrollBar()->setValue(clampedToInt(std::llround(picturePoint.x() * scale - anchor.x())));
    verticalScrollBar()->setValue(clampedToInt(std::llround(picturePoint.y() * scale - anchor.y())));
    m_rescrolling = false;
    viewport()->update();
    emit zoomChanged(m_zoom);
    reportPointer();
}

void PictureView::zoomIn()
{
    if (const std::optional<double> next = stepAbove(m_zoom))
        zoomAround(*next, middleAnchor());
}

void PictureView::zoomOut()
{
    if (const std::optional<double> next = stepBelow(m_zoom))
        zoomAround(*next, middleAnchor());
}

void PictureView::zoomToActualSize()
{
    zoomAround(1, middleAnchor());
}

void PictureView::setZoom(double factor)
{
    if (factor > 0)
        zoomAround(factor, middleAnchor());
}

void PictureView::zoomToFit()
{
    if (m_picture.isNull())
        return;
    // Measured without scroll bars: once it fits, they go.
    const Placement place = placementFor(maximumViewportSize());
    if (place.area.isEmpty())
        return;
    double factor = std::min({place.area.width() / (m_picture.width() * place.ratio),
                              place.area.height() / (m_picture.height() * place.ratio), kMaximumZoom});
    // The division may land a hair above the fit.
    const auto fits = [&](double f) {
        const PixelGrid g(f * place.ratio);
        return g.firstDevicePixel(m_picture.width()) <= place.area.width()
            && g.firstDevicePixel(m_picture.height()) <= place.area.height();
    };
    while (factor > kMinimumZoom && !fits(factor))
        factor *= 1 - 1e-9;
    zoomAround(factor, QPointF(0, 0));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

// ------------------------------------------------------------- for tests

std::pair<int64_t, int64_t> PictureView::devicePixelsShowing(int pixel, int size, const PixelGrid &grid) const
{
    // Reduced, a pixel is drawn as part of its block of the reduction, and
    // every block gets a device pixel at least.
    const int level = levelFor(grid.scale());
    // A reduction's sides round down, its last column and row taking in
    // the rest of the picture.
    const int blocks = std::max(1, size >> level);
    const int block = std::clamp(pixel >> level, 0, blocks - 1);
    const int64_t start = int64_t(block) << level;
    const int64_t stop = block + 1 == blocks ? size : (int64_t(block) + 1) << level;
    return {grid.firstDevicePixel(start), grid.firstDevicePixel(stop)};
}

QPointF PictureView::viewportPositionOf(QPoint pixel) const
{
    const Placement place = placement();
    const PixelGrid g = grid(place.ratio);
    const auto middle = [&](int p, int size) {
        const auto [first, end] = devicePixelsShowing(p, size, g);
        return end > first ? first + (end - first - 1) / 2 : first;
    };
    const QPoint scroll = scrollPosition();
    const double x = double(place.origin.x() + middle(pixel.x(), m_picture.width()) - scroll.x());
    const double y = double(place.origin.y() + middle(pixel.y(), m_picture.height()) - scroll.y());
    return {x / place.ratio - place.windowOffset.x(), y / place.ratio - place.windowOffset.y()};
}

void PictureView::ensurePixelVisible(QPoint pixel)
{
    const Placement place = placement();
    const PixelGrid g = grid(place.ratio);
    const auto ensure = [&](QScrollBar *bar, int p, int size, int area) {
        auto [first, end] = devicePixelsShowing(p, size, g);
        end = std::max(end, first + 1);
        const int64_t margin = std::min<int64_t>(qRound(50 * place.ratio), std::max<int64_t>(0, (area - (end - first)) / 2));
        int64_t value = bar->value();
        if (first - margin < value)
            value = first - margin;
        else if (end + margin > value + area)
            value = end + margin - area;
        bar->setValue(clampedToInt(value));
    };
    ensure(horizontalScrollBar(), pixel.x(), m_picture.width(), place.area.width());
    ensure(verticalScrollBar(), pixel.y(), m_picture.height(), place.area.height());
}

// ------------------------------------------------------------- painting

int PictureView::levelFor(double scale) const
{
    // The smallest reduction whose pixels are still a device pixel wide:
    // every pixel of it is drawn, so no star is left out.
    int level = 0;
    while (level < m_pyramid.levelCount() && scale * double(int64_t(1) << level) < 1 - kTolerance)
        ++level;
    return level;
}

void PictureView::renderFrame(const QRect &content, const PixelGrid &grid)
{
    const int level = levelFor(grid.scale());
    const QImage &source = level == 0 ? m_picture : m_pyramid.level(level);
    const int width = content.width();
    const int height = content.height();
    if (m_frame.width() < width || m_frame.height() < height) {
        m_frame = QImage(std::max(width, m_frame.width()), std::max(height, m_frame.height()),
                         QImage::Format_RGB32);
        if (m_frame.isNull())
            throw std::runtime_error("Not enough memory to draw the picture");
    }
    const auto sourceIndex = [&](int64_t devicePixel, int limit) {
        return static_cast<int>(std::clamp<int64_t>(grid.pixelAt(devicePixel) >> level, 0, limit - 1));
    };
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[std::size_t(x)] = sourceIndex(content.left() + x, source.width());
    // 1:1 rows are plain copies.
    const bool contiguous = width > 0 && columns.back() - columns.front() == width - 1;
    int previousRow = -1;
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<uint32_t *>(m_frame.scanLine(y));
        const int row = sourceIndex(content.top() + y, source.height());
        if (row == previousRow) {
            // Magnified: the row above is this one.
            std::memcpy(out, m_frame.constScanLine(y - 1), std::size_t(width) * 4);
            continue;
        }
        previousRow = row;
        const auto *in = reinterpret_cast<const uint32_t *>(source.constScanLine(row));
        if (contiguous) {
            std::memcpy(out, in + columns.front(), std::size_t(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x)
            out[x] = in[columns[std::size_t(x)]];
    }
}

void PictureView::paintEvent(QPaintEvent *event)
{
    guardedWith(
        [this](const std::string &message) {
            // Not from inside the paint event, and once per picture: the
            // next paint would fail again.
            if (m_paintFailed)
                return;
            m_paintFailed = true;
            QTimer::singleShot(0, this, [this, message] { showErrorBox(this, message); });
        },
        [&] { paintView(*event); });
}

void PictureView::paintView(const QPaintEvent &event)
{
    QPainter painter(viewport());
    const Placement place = placement();
    if (place.ratio != m_scrollRatio)
        QMetaObject::invokeMethod(this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
    const PixelGrid g = grid(place.ratio);
    const QPoint scroll = scrollPosition();
    const QSize content = contentSize(g);
    // The part of the placement's area the picture fills, from its origin.
    const QRect shown(0, 0, std::clamp(content.width() - scroll.x(), 0, place.area.width()),
                      std::clamp(content.height() - scroll.y(), 0, place.area.height()));
    const QColor background = viewport()->palette().color(QPalette::Window);

    const QTransform toDevice = painter.deviceTransform();
    const bool exact = toDevice.type() <= QTransform::TxScale && qFuzzyCompare(toDevice.m11(), place.ratio)
        && qFuzzyCompare(toDevice.m22(), place.ratio);
    // From device pixels counted from the placement's origin to the
    // painter's logical coordinates.
    QTransform fromGrid;
    if (exact) {
        // Painted in device pixels, each picture pixel on exactly the device
        // pixels the grid gives it. The origin is the device pixel where
        // Qt's clip of the viewport begins, as placement() has it.
        const QPoint origin(qRound(toDevice.dx()), qRound(toDevice.dy()));
        fromGrid = QTransform::fromTranslate(origin.x(), origin.y()) * toDevice.inverted();
        const QRect exposed = toDevice.mapRect(QRectF(event.rect())).toAlignedRect();
        const QRect drawn = shown.translated(origin) & exposed;
        painter.save();
        painter.setWorldTransform(toDevice.inverted());
        for (const QRect &margin : QRegion(exposed) - QRegion(drawn))
            painter.fillRect(margin, background);
        if (!drawn.isEmpty()) {
            renderFrame(drawn.translated(scroll - origin), g);
            painter.drawImage(drawn.topLeft(), m_frame, QRect(QPoint(0, 0), drawn.size()));
        }
        painter.restore();
    } else {
        // Another device (a print, a grab at another ratio): the same
        // drawing, scaled as a whole.
        fromGrid = QTransform::fromScale(1 / place.ratio, 1 / place.ratio);
        painter.fillRect(event.rect(), background);
        if (!shown.isEmpty()) {
            renderFrame(shown.translated(scroll), g);
            painter.drawImage(fromGrid.mapRect(QRectF(shown)), m_frame, QRect(QPoint(0, 0), shown.size()));
        }
    }
    if (m_marksVisible && !m_marks.isEmpty() && !m_picture.isNull())
        paintMarks(painter, event.rect(), g, QTransform::fromTranslate(-scroll.x(), -scroll.y()) * fromGrid);
}

const QImage &PictureView::markSprite(const PictureMark &mark, double ratio)
{
    // Drawn once per number and kind: a thousand marks are a thousand
    // blits, not a thousand rings and ninefold texts.
    if (ratio != m_markSpriteRatio || m_markSprites.size() > 4096) {
        m_markSprites.clear();
        m_markSpriteRatio = ratio;
    }
    const bool reference = mark.kind == PictureMark::Kind::Reference;
    const qint64 key = qint64(mark.number) * 2 + (reference ? 1 : 0);
    const auto found = m_markSprites.constFind(key);
    if (found != m_markSprites.constEnd())
        return *found;

    QFont font = viewport()->font();
    font.setPixelSize(11);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString label = QString::number(mark.number);
    const double radius = reference ? 6 : 4;
    const QPointF labelAt(radius + 3, -radius - 1);
    const QSizeF size(kSpriteAnchor.x() + labelAt.x() + metrics.horizontalAdvance(label) + 3,
                      kSpriteAnchor.y() + radius + 8);
    QImage sprite(qCeil(size.width() * ratio), qCeil(size.height() * ratio), QImage::Format_ARGB32_Premultiplied);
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
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1), QPointF(-1, -1),
                                 QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1)})
        painter.drawText(labelAt + offset, label);
    painter.setPen(colour);
    painter.drawText(labelAt, label);
    painter.end();
    return *m_markSprites.insert(key, sprite);
}

void PictureView::paintMarks(QPainter &painter, const QRect &exposed, const PixelGrid &grid,
                             const QTransform &fromContent)
{
    const double ratio = placement().ratio;
    const QTransform toDevice = painter.deviceTransform();
    const QTransform fromDevice = toDevice.inverted();
    const auto centreOf = [&grid](int p) {
        return (double(grid.firstDevicePixel(p)) + double(grid.firstDevicePixel(int64_t(p) + 1))) / 2;
    };
    // Wide enough for the ring and a number of ten digits.
    const QRectF reach(-kSpriteAnchor, QSizeF(kSpriteAnchor.x() + 90, kSpriteAnchor.y() + 14));
    const QRectF area(exposed);
    for (const PictureMark &mark : m_marks) {
        const QPointF centre = fromContent.map(QPointF(centreOf(mark.x), centreOf(mark.y)));
        // Only what the paint event exposes: many marks stay cheap.
        if (!reach.translated(centre).intersects(area))
            continue;
        // On whole device pixels, so that the sprite is copied, not resampled.
        const QPointF corner = fromDevice.map(QPointF(toDevice.map(centre - kSpriteAnchor).toPoint()));
        painter.drawImage(corner, markSprite(mark, ratio));
    }
}
