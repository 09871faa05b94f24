#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

// The sky picture, painted unscaled from its top-left corner. Mouse presses
// and movements are reported in picture pixels (column and row from 0 at
// the top-left), however the frame around it is scrolled and whatever the
// screen's scale factor. It holds the one copy of the decoded picture.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    // Takes the picture and becomes exactly its size (in logical pixels).
    void setPicture(QImage picture);
    const QImage &picture() const { return m_picture; }

    QSize sizeHint() const override;

signals:
    // Any mouse button, any modifier.
    void pressed(int32_t x, int32_t y);
    void hovered(int32_t x, int32_t y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};
