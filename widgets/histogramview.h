// HistogramView: counts of a picture's values with a black and a white point to drag.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// A histogram (counts on a logarithmic scale) of the values low to high,
// with a black point and a white point drawn as lines across it. Dragging
// near a line moves it; pointsEdited follows every movement.
//
// Given a source of counts, the view shows the range around the two points
// (half their distance beside each), counted anew for it, so that points
// close together in a wide range stay apart and can each be grasped: set
// anew with the points, and after a drag that left a point near an edge or
// the two close together. The wheel zooms about the pointer; a double click
// shows the whole range low to high. The values at the view's ends are
// written at its foot.
class HistogramView : public QWidget
{
    Q_OBJECT

public:
    explicit HistogramView(QWidget *parent = nullptr);

    // counts(bins, from, to): how many values fall into each of `bins` equal
    // bins from `from` to `to`.
    using CountSource = std::function<std::vector<int>(int bins, double from, double to)>;

    // Fixed counts over low to high, always shown whole.
    void setHistogram(std::vector<int> counts, double low, double high);
    // Counts asked for whatever range is shown, within or beyond low to high.
    void setHistogram(CountSource source, double low, double high);
    void setPoints(double black, double white);
    double blackPoint() const { return m_black; }
    double whitePoint() const { return m_white; }
    double low() const { return m_low; }
    double high() const { return m_high; }
    // The range shown, from the left margin to the right one.
    double viewLow() const { return m_viewLow; }
    double viewHigh() const { return m_viewHigh; }

    // The widget x at which `value` is drawn, and back.
    double xOf(double value) const;
    double valueAt(double x) const;

    QSize sizeHint() const override { return {320, 120}; }

signals:
    void pointsEdited(double black, double white);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class Point { Black, White };
    void dragTo(double x);
    // Shows from..to, counted anew.
    void showRange(double from, double to);
    void fitToPoints();

    CountSource m_source;
    std::vector<int> m_counts;
    double m_low = 0;
    double m_high = 1;
    double m_viewLow = 0;
    double m_viewHigh = 1;
    double m_black = 0;
    double m_white = 1;
    std::optional<Point> m_dragging;
};
