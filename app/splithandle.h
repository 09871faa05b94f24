// SplitHandle: the thin bar between the report and the picture that drags the room between them.
#pragma once

#include <QWidget>

// A bar the user drags up or down; it moves nothing itself, the window
// lays its neighbours out by the distance it reports.
class SplitHandle : public QWidget
{
    Q_OBJECT

public:
    explicit SplitHandle(QWidget *parent = nullptr);

signals:
    // The pointer moved `dy` pixels since the previous report of this drag.
    void dragged(int dy);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
    int m_lastY = 0;
};
