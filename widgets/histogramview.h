// HistogramView: counts of a picture's values with a black and a white point to drag.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

// A histogram (counts on a logarithmic scale) over the values low to high,
// with a black point and a white point drawn as lines across it. Dragging
// near a line moves it; pointsEdited follows every movement.
class HistogramView : public QWidget
{
    Q_OBJECT

public:
    explicit HistogramView(QWidget *parent = nullptr);

    void setHistogram(std::vector<int> counts, double low, double high);
    void setPoints(double black, double white);
    double blackPoint() const { return m_black; }
    double whitePoint() const { return m_white; }
    double low() const { return m_low; }
    double high() const { return m_high; }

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

private:
    enum class Point { Black, White };
    void dragTo(double x);

    std::vector<int> m_counts;
    double m_low = 0;
    double m_high = 1;
    double m_black = 0;
    double m_white = 1;
    std::optional<Point> m_dragging;
};
