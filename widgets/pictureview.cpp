#include "widgets/pictureview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

// On a screen scaled by 1.5 or 2 a position lies between whole logical
// pixels; the picture pixel is the one it falls into.
int32_t pixelOf(double logical)
{
    return static_cast<int32_t>(std::floor(logical));
}

} // namespace

PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // Every pixel is painted from the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    // One logical pixel per picture pixel; on a scaled screen Qt scales the
    // drawing, and the mouse positions come back in the same logical pixels.
    resize(m_picture.size());
    update();
}

QSize PictureView::sizeHint() const
{
    return m_picture.size();
}

void PictureView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_picture.isNull())
        return;
    const QRect area = event->rect();
    painter.drawImage(area.topLeft(), m_picture, area);
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    emit pressed(pixelOf(p.x()), pixelOf(p.y()));
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    emit hovered(pixelOf(p.x()), pixelOf(p.y()));
}
