// HistogramView: painting the counts and the two points, and dragging the points.
#include "widgets/histogramview.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Pixels kept free at each side, so that a point at either end can be grasped.
constexpr int kSideMargin = 4;
// How near a line a press takes it, in pixels.
constexpr double kGrasp = 6;

} // namespace

HistogramView::HistogramView(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(160, 80);
    setCursor(Qt::SizeHorCursor);
}

void HistogramView::setHistogram(std::vector<int> counts, double low, double high)
{
    m_counts = std::move(counts);
    m_low = low;
    // Keeps the range from being empty, since xOf() divides by it: low and high both 5 become 5 to
    // 6.
    m_high = high > low ? high : low + 1;
    update();
}

// Emits nothing, unlike a drag, so a slot of pointsEdited may call it without starting a loop.
void HistogramView::setPoints(double black, double white)
{
    m_black = black;
    m_white = white;
    update();
}

// At width 320 the margins leave 312 pixels: over the range 0 to 1, the value 0.25 lies at 4 + 78
// = 82, and valueAt(82) gives 0.25 again.
double HistogramView::xOf(double value) const
{
    const double span = width() - 2 * kSideMargin;
    return kSideMargin + (value - m_low) / (m_high - m_low) * span;
}

double HistogramView::valueAt(double x) const
{
    // At least 1, so that a widget no wider than its margins does not divide by zero.
    const double span = std::max(1, width() - 2 * kSideMargin);
    return m_low + (x - kSideMargin) / span * (m_high - m_low);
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
            // Taking the logarithm of count + 1 gives an empty bin no height, while the fullest
            // stops 4 pixels below the top. If the fullest holds 99, a bin of 9 gets half that
            // height: log 10 / log 100.
            const double h = std::log1p(double(m_counts[std::size_t(i)])) / scale * (height() - 4);
            painter.fillRect(QRectF(kSideMargin + i * binWidth, height() - h, std::max(1.0, binWidth), h),
                             QColor(170, 170, 180));
        }
    }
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
    m_dragging.reset();
}

// Needs m_dragging set, as anything but Black moves the white point. With black at 0.2 and white
// at 0.6, dragging black to 0.8 leaves it at 0.6.
void HistogramView::dragTo(double x)
{
    const double value = std::clamp(valueAt(x), m_low, m_high);
    // The two never cross: black stays below white.
    if (m_dragging == Point::Black)
        m_black = std::min(value, m_white);
    else
        m_white = std::max(value, m_black);
    update();
    emit pointsEdited(m_black, m_white);
}
