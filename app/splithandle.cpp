// SplitHandle: a vertical-split cursor and the drag distance in whole pixels.
#include "app/splithandle.h"

#include <QMouseEvent>

SplitHandle::SplitHandle(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::SplitVCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SplitHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Screen coordinates, because the bar itself moves as the window lays out its neighbours.
    m_lastY = int(event->globalPosition().y());
}

void SplitHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const int y = int(event->globalPosition().y());
    // Comparing truncated positions loses nothing over a drag: from 100.9 to 102.2 reports 2, and
    // the steps add up to the whole distance.
    if (y != m_lastY) {
        const int dy = y - m_lastY;
        m_lastY = y;
        emit dragged(dy);
    }
}

void SplitHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}
