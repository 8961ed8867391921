/*
 * Paints an image over the whole widget, or nothing while none is set, and turns a left double
 * click into a signal.
 */
#include "TSHeadingView.h"

#include <QMouseEvent>
#include <QPainter>

TSHeadingView::TSHeadingView(QWidget* parent) : QWidget(parent) {}

void TSHeadingView::setBackgroundImage(const QImage& image) {
    mImage = image;
    update();
}

void TSHeadingView::paintEvent(QPaintEvent*) {
    if (mImage.isNull())
        return;
    QPainter painter(this);
    // Replaces the pixels, alpha included, instead of blending with those beneath.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(rect(), mImage);
}

void TSHeadingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit toggleRequested();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
