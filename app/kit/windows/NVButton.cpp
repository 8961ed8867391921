/*
 * Sets up a checkable button with a 12-point font and nothing to paint.
 */
#include "NVButton.h"

NVButton::NVButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    QFont small = font();
    small.setPointSize(12);
    setFont(small);
}

void NVButton::paintEvent(QPaintEvent*) {}
