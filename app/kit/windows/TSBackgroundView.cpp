/*
 * Fills just the rectangle that each paint event asks for.
 */
#include "TSBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

TSBackgroundView::TSBackgroundView(QWidget* parent) : QWidget(parent) {}

void TSBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), color());
}
