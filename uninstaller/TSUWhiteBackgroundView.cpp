/*
 * Fills and frames the box first, then lets QFrame paint over it.
 */
#include "TSUWhiteBackgroundView.h"

#include <QPainter>

TSUWhiteBackgroundView::TSUWhiteBackgroundView(QWidget* parent) : QFrame(parent) {}

void TSUWhiteBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    // drawRect's outline reaches one pixel beyond the given width and height, so the rectangle is
    // shrunk to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFrame::paintEvent(event);
}
