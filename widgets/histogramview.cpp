// HistogramView: painting the counts and the two points, and dragging the points.
#include "widgets/histogramview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Pixels kept free at each side, so that a point at either end can be grasped.
constexpr int kSideMargin = 4;
// How near a line a press takes it, in pixels.
constexpr double kGrasp = 6;
// Bins counted for the range shown.
constexpr int kViewBins = 256;
// Beside the two points, this share of their distance is shown.
constexpr double kPointMargin = 0.5;
// A drag that leaves a point nearer an end than this share of the view, or
// the two closer than it, sets the view anew.
constexpr double kCrowded = 0.1;

} // namespace

HistogramView::HistogramView(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(160, 80);
    setCursor(Qt::SizeHorCursor);
}

void HistogramView::setHistogram(std::vector<int> counts, double low, double high)
{
    m_source = nullptr;
    m_counts = std::move(counts);
    m_low = low;
    m_high = high > low ? high : low + 1;
    m_viewLow = m_low;
    m_viewHigh = m_high;
    update();
}

void HistogramView::setHistogram(CountSource source, double low, double high)
{
    m_source = std::move(source);
    m_low = low;
    m_high = high > low ? high : low + 1;
    showRange(m_low, m_high);
}

void HistogramView::setPoints(double black, double white)
{
    m_black = black;
    m_white = white;
    fitToPoints();
    update();
}

void HistogramView::showRange(double from, double to)
{
    if (!m_source || !std::isfinite(from) || !std::isfinite(to))
        return;
    if (!(to > from)) {
        // A single value: a little of the whole range around it.
        const double half = std::max((m_high - m_low) * 0.01, std::abs(from) * 1e-9 + 1e-12);
        from -= half;
        to += half;
    }
    m_viewLow = from;
    m_viewHigh = to;
    m_counts = m_source(kViewBins, m_viewLow, m_viewHigh);
    update();
}

void HistogramView::fitToPoints()
{
    if (!m_source)
        return;
    const double margin = (m_white - m_black) * kPointMargin;
    // No farther than the values go, unless a point itself lies beyond them.
    const double from = std::max(m_black - margin, std::min(m_low, m_black));
    const double to = std::min(m_white + margin, std::max(m_high, m_white));
    showRange(from, to);
}

double HistogramView::xOf(double value) const
{
    const double span = width() - 2 * kSideMargin;
    return kSideMargin + (value - m_viewLow) / (m_viewHigh - m_viewLow) * span;
}

double HistogramView::valueAt(double x) const
{
    const double span = std::max(1, width() - 2 * kSideMargin);
    return m_viewLow + (x - kSideMargin) / span * (m_viewHigh - m_viewLow);
}

void HistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 24, 28));
    const int bins = int(m_counts.size());
    int most = 0;
    for (const int c : m_counts)
        most = std::max(most, c);
    if (bins > 0 && most > 0) {
        const double scale = std::log1p(double(most));
        const double binWidth = double(width() - 2 * kSideMargin) / bins;
        for (int i = 0; i < bins; ++i) {
            const double h = std::log1p(double(m_counts[std::size_t(i)])) / scale * (height() - 4);
            painter.fillRect(QRectF(kSideMargin + i * binWidth, height() - h, std::max(1.0, binWidth), h),
                             QColor(170, 170, 180));
        }
    }
    // The values at the view's ends.
    painter.setPen(QColor(200, 200, 210));
    const QRect foot = rect().adjusted(kSideMargin, 0, -kSideMargin, -1);
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, QString::number(m_viewLow, 'g', 6));
    painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, QString::number(m_viewHigh, 'g', 6));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 90, 60), 2));
    painter.drawLine(QPointF(xOf(m_black), 0), QPointF(xOf(m_black), height()));
    painter.setPen(QPen(QColor(255, 255, 255), 2));
    painter.drawLine(QPointF(xOf(m_white), 0), QPointF(xOf(m_white), height()));
}

void HistogramView::mousePressEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    const double toBlack = std::abs(x - xOf(m_black));
    const double toWhite = std::abs(x - xOf(m_white));
    if (std::min(toBlack, toWhite) > kGrasp) {
        // Away from both lines: the nearer one jumps there.
        m_dragging = toBlack <= toWhite ? Point::Black : Point::White;
    } else {
        // Where the lines coincide, the side of the press decides: left of them takes black,
        // otherwise white, so the point taken has room to move that way.
        m_dragging
            = toBlack < toWhite || (toBlack == toWhite && x < xOf(m_black)) ? Point::Black : Point::White;
    }
    dragTo(x);
}

void HistogramView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        dragTo(event->position().x());
}

void HistogramView::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragging)
        return;
    m_dragging.reset();
    const double span = m_viewHigh - m_viewLow;
    if (m_black - m_viewLow < kCrowded * span || m_viewHigh - m_white < kCrowded * span
        || m_white - m_black < kCrowded * span)
        fitToPoints();
}

void HistogramView::mouseDoubleClickEvent(QMouseEvent *)
{
    m_dragging.reset();
    showRange(std::min(m_low, m_black), std::max(m_high, m_white));
}

void HistogramView::wheelEvent(QWheelEvent *event)
{
    if (!m_source || event->angleDelta().y() == 0)
        return;
    // One notch halves or doubles the range shown, the value under the pointer staying put.
    const double factor = std::pow(2.0, -event->angleDelta().y() / 120.0);
    const double anchor = valueAt(event->position().x());
    showRange(anchor - (anchor - m_viewLow) * factor, anchor + (m_viewHigh - anchor) * factor);
    event->accept();
}

void HistogramView::dragTo(double x)
{
    // Within the range shown; beyond it after the view follows.
    const double value = std::clamp(valueAt(x), m_viewLow, m_viewHigh);
    // The two never cross: black stays below white.
    if (m_dragging == Point::Black)
        m_black = std::min(value, m_white);
    else
        m_white = std::max(value, m_black);
    update();
    emit pointsEdited(m_black, m_white);
}
