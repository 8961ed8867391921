/*
 * Fills the widget's whole rectangle with mid grey at any size.
 */
#include "customBox.h"

#include <QPainter>

customBox::customBox(QWidget* parent) : QWidget(parent) {}

void customBox::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgbF(0.5, 0.5, 0.5));
}
