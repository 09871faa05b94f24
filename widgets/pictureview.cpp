// PictureView: mouse, wheel and resize events, the zoom around a point, and the scroll bars.
#include "widgets/pictureview.h"

#include "widgets/errorbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Logical pixels one wheel line or arrow key scrolls, as QScrollArea does.
constexpr int kScrollStep = 20;
// Scroll positions stay well inside int, margins and all.
constexpr long long kFarthestScroll = 1 << 29;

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
    qApp->installEventFilter(this);
}

PictureView::~PictureView() = default;

void PictureView::setPicture(QImage picture)
{
    m_renderer.setPicture(std::move(picture));
    m_marks.clear();
    m_catalogueRings.clear();
    m_paintFailed = false;
    const bool zoomed = m_zoom != 1;
    m_zoom = 1;
    m_wheelZoom = 0;
    m_leadingMargin = QPoint();
    m_trailingMargin = QPoint();
    m_centred = false;
    {
        const QScopedValueRollback<bool> rescrolling(m_rescrolling, true);
        updateScrollBars();
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    viewport()->update();
    if (zoomed)
        emit zoomChanged(m_zoom);
}

void PictureView::replaceRendering(QImage picture)
{
    // The reductions of the old rendering go; the next reduced paint
    // builds them anew.
    m_renderer.setPicture(std::move(picture));
    m_paintFailed = false;
    viewport()->update();
}

void PictureView::setMarks(QList<PictureMark> marks)
{
    m_marks = std::move(marks);
    viewport()->update();
}

void PictureView::setCatalogueRings(QList<CatalogueRing> rings)
{
    m_catalogueRings = std::move(rings);
    viewport()->update();
}

void PictureView::setMarksVisible(bool visible)
{
    if (visible == m_marksVisible)
        return;
    m_marksVisible = visible;
    viewport()->update();
}

// ---------------------------------------------------------------- placement

ViewPlacement PictureView::placement() const
{
    return placementFor(viewport()->size());
}

ViewPlacement PictureView::placementFor(QSize viewportSize) const
{
    return placeViewport(viewport()->devicePixelRatioF(), viewport()->mapTo(window(), QPoint(0, 0)),
                         viewportSize);
}

QPoint PictureView::scrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()) - m_leadingMargin;
}

void PictureView::placeAt(QPoint position)
{
    const ViewPlacement place = placement();
    const QSize content = contentSize(m_renderer.pictureSize(), grid(place.ratio));
    const int wanted[] = {position.x(), position.y()};
    const int contentExtent[] = {content.width(), content.height()};
    const int areaExtent[] = {place.area.width(), place.area.height()};
    int lead[2];
    int trail[2];
    for (int i = 0; i < 2; ++i) {
        // A margin before the picture for a position before its start, one
        // after it for a position that shows empty view past its end.
        lead[i] = std::max(0, -wanted[i]);
        const int bar = wanted[i] + lead[i];
        trail[i] = std::max(0, bar + areaExtent[i] - (lead[i] + contentExtent[i]));
    }
    m_leadingMargin = QPoint(lead[0], lead[1]);
    m_trailingMargin = QPoint(trail[0], trail[1]);
    updateScrollBars();
    horizontalScrollBar()->setValue(wanted[0] + lead[0]);
    verticalScrollBar()->setValue(wanted[1] + lead[1]);
}

void PictureView::centreWhereSmaller(QSize area)
{
    const ViewPlacement place = placement();
    const QSize content = contentSize(m_renderer.pictureSize(), grid(place.ratio));
    QPoint position = scrollPosition();
    if (content.width() <= area.width())
        position.setX(-((area.width() - content.width()) / 2));
    if (content.height() <= area.height())
        position.setY(-((area.height() - content.height()) / 2));
    placeAt(position);
}

void PictureView::updateScrollBars()
{
    const ViewPlacement place = placement();
    // On a screen of another scale factor the same part stays in view.
    const double rescale = place.ratio / m_scrollRatio;
    m_scrollRatio = place.ratio;
    if (rescale != 1) {
        m_leadingMargin
            = QPoint(qRound(m_leadingMargin.x() * rescale), qRound(m_leadingMargin.y() * rescale));
        m_trailingMargin
            = QPoint(qRound(m_trailingMargin.x() * rescale), qRound(m_trailingMargin.y() * rescale));
    }
    const QSize content = contentSize(m_renderer.pictureSize(), grid(place.ratio))
        + QSize(m_leadingMargin.x() + m_trailingMargin.x(), m_leadingMargin.y() + m_trailingMargin.y());
    const int step = std::max(1, qRound(kScrollStep * place.ratio));
    QScrollBar *bars[] = {horizontalScrollBar(), verticalScrollBar()};
    const int contentExtent[] = {content.width(), content.height()};
    QSize area = place.area;
    // Fitted: where all of it fits the view without scroll bars, they go
    // (measured with them, they would keep themselves).
    if (m_centred) {
        const QSize bare = placementFor(maximumViewportSize()).area;
        if (content.width() <= bare.width() && content.height() <= bare.height())
            area = bare;
    }
    const int areaExtent[] = {area.width(), area.height()};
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
    guarded(this, [this] {
        updateScrollBars();
        // This comes for the viewport's resizes too: the scroll bars coming
        // or going move no picture but a fitted one, which stays in the
        // middle. A new size of the view centres at any zoom but 1:1, which
        // keeps the designed placement from the top-left.
        const bool resized = size() != m_lastSize;
        m_lastSize = size();
        // Fitted stays fitted at every size.
        if (!picture().isNull() && m_centred && resized) {
            zoomToFit();
            return;
        }
        if (!picture().isNull() && (m_centred || (resized && m_zoom != 1))) {
            const QScopedValueRollback<bool> rescrolling(m_rescrolling, true);
            centreWhereSmaller(placement().area);
        }
    });
}

// -------------------------------------------------------------- the mouse

QPoint PictureView::windowDevicePixelOf(const QSinglePointEvent &event) const
{
    return windowDevicePixel(event.position(), event.scenePosition(), placement());
}

std::optional<QPoint> PictureView::pixelAtWindowDevicePixel(QPoint devicePixel) const
{
    const ViewPlacement place = placement();
    return ::pixelAtWindowDevicePixel(devicePixel, place, grid(place.ratio), scrollPosition(),
                                      m_renderer.pictureSize());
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

void PictureView::updateCursor()
{
    const Qt::CursorShape shape
        = m_panFrom ? Qt::ClosedHandCursor : (m_spaceHeld ? Qt::OpenHandCursor : Qt::CrossCursor);
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    guarded(this, [&] {
        m_pointer = windowDevicePixelOf(*event);
        // Space held: the drag pans and the press measures nothing.
        if (m_spaceHeld || m_panFrom) {
            if (event->button() == Qt::LeftButton) {
                m_panFrom = event->globalPosition();
                m_spacePanned = true;
                m_panStartScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
                updateCursor();
            }
            return;
        }
        if (const std::optional<QPoint> pixel = pixelAtWindowDevicePixel(*m_pointer))
            emit pressed(pixel->x(), pixel->y(), event->modifiers());
    });
}

void PictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click as this event alone; it
    // is a click on the picture like any other.
    mousePressEvent(event);
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_panFrom && event->button() == Qt::LeftButton) {
        m_panFrom.reset();
        updateCursor();
    }
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    guarded(this, [&] {
        m_pointer = windowDevicePixelOf(*event);
        if (m_panFrom) {
            // The picture follows the pointer, device pixel for device pixel.
            const QPointF moved = (event->globalPosition() - *m_panFrom) * placement().ratio;
            horizontalScrollBar()->setValue(m_panStartScroll.x() - qRound(moved.x()));
            verticalScrollBar()->setValue(m_panStartScroll.y() - qRound(moved.y()));
            return;
        }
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
        if (!m_pointer || std::abs(m_pointer->x() - at.x()) > slack
            || std::abs(m_pointer->y() - at.y()) > slack)
            m_pointer = at;

        if ((event->modifiers() & Qt::ShiftModifier) && !(event->modifiers() & Qt::ControlModifier)) {
            // Sideways, as many lines per notch as a plain wheel scrolls down.
            event->accept();
            const QPoint delta = event->angleDelta();
            const int turn = delta.y() != 0 ? delta.y() : delta.x();
            QScrollBar *bar = horizontalScrollBar();
            m_sidewaysScroll -= turn / 120.0 * QApplication::wheelScrollLines() * bar->singleStep();
            const int whole = int(m_sidewaysScroll);
            m_sidewaysScroll -= whole;
            bar->setValue(bar->value() + whole);
            return;
        }
        if (!(event->modifiers() & Qt::ControlModifier)) {
            QAbstractScrollArea::wheelEvent(event);
            return;
        }
        event->accept();
        // Fine-grained wheels send parts of a notch; a step per whole notch.
        m_wheelZoom += event->angleDelta().y();
        const QPointF anchor = QPointF(*m_pointer - placement().origin) + QPointF(0.5, 0.5);
        for (; m_wheelZoom >= 120; m_wheelZoom -= 120) {
            if (const std::optional<double> next = zoomStepAbove(m_zoom))
                zoomAround(*next, anchor);
        }
        for (; m_wheelZoom <= -120; m_wheelZoom += 120) {
            if (const std::optional<double> next = zoomStepBelow(m_zoom))
                zoomAround(*next, anchor);
        }
    });
}

void PictureView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        event->accept();
        if (!event->isAutoRepeat()) {
            m_spaceHeld = true;
            updateCursor();
        }
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PictureView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        event->accept();
        if (!event->isAutoRepeat()) {
            m_spaceHeld = false;
            updateCursor();
        }
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

bool PictureView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowDeactivate && watched == window()) {
        // Its release would go to another window.
        m_spaceHeld = false;
        m_spaceFocus.clear();
        updateCursor();
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || m_forwardingSpace)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Space || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    // The view's own keys come to keyPressEvent; a dialog's stay its own.
    if (target == this || target == viewport() || target->window() != window())
        return false;
    if (type == QEvent::KeyPress) {
        if (!m_spaceHeld) {
            if (!m_pointer || !window()->isActiveWindow()
                || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                return false;
            m_spaceHeld = true;
            m_spacePanned = false;
            m_spaceFocus = target;
            updateCursor();
        }
        return true;
    }
    if (!m_spaceHeld || m_spaceFocus.isNull())
        return false;
    if (key->isAutoRepeat())
        return true;
    m_spaceHeld = false;
    updateCursor();
    const QPointer<QWidget> focus = m_spaceFocus;
    m_spaceFocus.clear();
    if (!m_spacePanned && focus) {
        // No pan: the Space was typed, and goes where it was typed.
        const QScopedValueRollback<bool> forwarding(m_forwardingSpace, true);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, key->modifiers(), QStringLiteral(" "));
        QCoreApplication::sendEvent(focus, &press);
        if (focus) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, key->modifiers(), QStringLiteral(" "));
            QCoreApplication::sendEvent(focus, &release);
        }
    }
    return true;
}

void PictureView::focusOutEvent(QFocusEvent *event)
{
    // The release of a Space held while the focus left never comes here.
    m_spaceHeld = false;
    updateCursor();
    QAbstractScrollArea::focusOutEvent(event);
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
    m_centred = false;
    const double scale = grid(ratio).scale();
    {
        // Exactly where the anchor keeps its picture point, margins and all.
        const QScopedValueRollback<bool> rescrolling(m_rescrolling, true);
        const auto position = [](double value) {
            return static_cast<int>(
                std::clamp<long long>(std::llround(value), -kFarthestScroll, kFarthestScroll));
        };
        placeAt(QPoint(position(picturePoint.x() * scale - anchor.x()),
                       position(picturePoint.y() * scale - anchor.y())));
    }
    viewport()->update();
    emit zoomChanged(m_zoom);
    reportPointer();
}

void PictureView::zoomIn()
{
    if (const std::optional<double> next = zoomStepAbove(m_zoom))
        zoomAround(*next, middleAnchor());
}

void PictureView::zoomOut()
{
    if (const std::optional<double> next = zoomStepBelow(m_zoom))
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
    if (picture().isNull())
        return;
    // Measured without scroll bars: once it fits, they go.
    const ViewPlacement place = placementFor(maximumViewportSize());
    if (place.area.isEmpty())
        return;
    zoomAround(fittingZoom(m_renderer.pictureSize(), place.area, place.ratio), QPointF(0, 0));
    m_centred = true;
    {
        const QScopedValueRollback<bool> rescrolling(m_rescrolling, true);
        centreWhereSmaller(place.area);
    }
    viewport()->update();
    reportPointer();
}

// ------------------------------------------------------------- for tests

std::pair<int64_t, int64_t> PictureView::devicePixelsShowing(int pixel, int size, const PixelGrid &grid) const
{
    return ::devicePixelsShowing(pixel, size, grid, m_renderer.levelFor(grid.scale()));
}

QPointF PictureView::viewportPositionOf(QPoint pixel) const
{
    const ViewPlacement place = placement();
    const PixelGrid g = grid(place.ratio);
    const auto middle = [&](int p, int size) {
        const auto [first, end] = devicePixelsShowing(p, size, g);
        return end > first ? first + (end - first - 1) / 2 : first;
    };
    const QPoint scroll = scrollPosition();
    const double x = double(place.origin.x() + middle(pixel.x(), picture().width()) - scroll.x());
    const double y = double(place.origin.y() + middle(pixel.y(), picture().height()) - scroll.y());
    return {x / place.ratio - place.windowOffset.x(), y / place.ratio - place.windowOffset.y()};
}

QPointF PictureView::picturePointAt(QPointF viewportPosition) const
{
    const ViewPlacement place = placement();
    const QPointF device
        = (viewportPosition + QPointF(place.windowOffset)) * place.ratio - QPointF(place.origin);
    return (device + QPointF(scrollPosition())) / grid(place.ratio).scale();
}

QPointF PictureView::viewportPositionOfPicturePoint(QPointF point) const
{
    const ViewPlacement place = placement();
    const QPointF device
        = point * grid(place.ratio).scale() - QPointF(scrollPosition()) + QPointF(place.origin);
    return device / place.ratio - QPointF(place.windowOffset);
}

void PictureView::ensurePixelVisible(QPoint pixel)
{
    const ViewPlacement place = placement();
    const PixelGrid g = grid(place.ratio);
    const auto ensure = [&](QScrollBar *bar, int p, int size, int area, int lead) {
        auto [first, end] = devicePixelsShowing(p, size, g);
        end = std::max(end, first + 1);
        const int64_t margin
            = std::min<int64_t>(qRound(50 * place.ratio), std::max<int64_t>(0, (area - (end - first)) / 2));
        // In the bar's own count, which begins before the leading margin.
        first += lead;
        end += lead;
        int64_t value = bar->value();
        if (first - margin < value)
            value = first - margin;
        else if (end + margin > value + area)
            value = end + margin - area;
        bar->setValue(clampedToScrollRange(value));
    };
    ensure(horizontalScrollBar(), pixel.x(), picture().width(), place.area.width(), m_leadingMargin.x());
    ensure(verticalScrollBar(), pixel.y(), picture().height(), place.area.height(), m_leadingMargin.y());
}

// ------------------------------------------------------------- painting

void PictureView::paintEvent(QPaintEvent *event)
{
    guardedWith(
        [this](const std::string &message) {
            // Not from inside the paint event, and once per picture: the
            // next paint would fail again.
            if (m_paintFailed)
                return;
            m_paintFailed = true;
            QTimer::singleShot(0, this, [this, message] { reportError(this, message); });
        },
        [&] { paintView(*event); });
}

void PictureView::paintView(const QPaintEvent &event)
{
    QPainter painter(viewport());
    const ViewPlacement place = placement();
    if (place.ratio != m_scrollRatio)
        QMetaObject::invokeMethod(
            this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
    const PixelGrid g = grid(place.ratio);
    const QTransform fromContent = m_renderer.paint(painter, event.rect(), place, g, scrollPosition(),
                                                    viewport()->palette().color(QPalette::Window));
    if (m_marksVisible && !m_catalogueRings.isEmpty() && !picture().isNull())
        m_ringSprites.paint(painter, m_catalogueRings, event.rect(), g, fromContent, place.ratio);
    if (m_marksVisible && !m_marks.isEmpty() && !picture().isNull())
        m_markSprites.paint(painter, m_marks, event.rect(), g, fromContent, place.ratio, viewport()->font());
}
