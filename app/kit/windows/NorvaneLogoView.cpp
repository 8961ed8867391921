/*
 * Draws a disc and a name in the colour of one of two brands, and reports a left click; setBrandA
 * switches both colour and name with a repaint.
 */
#include "NorvaneLogoView.h"

#include <QMouseEvent>
#include <QPainter>

NorvaneLogoView::NorvaneLogoView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NorvaneLogoItem"));
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
}

void NorvaneLogoView::setBrandA(bool brandA) {
    mBrandA = brandA;
    update();
}

void NorvaneLogoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor mark = mBrandA ? QColor(32, 96, 168) : QColor(200, 90, 20);
    painter.setBrush(mark);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(4, 9, 32, 32));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    // The pen was switched off to draw the disc without an edge, and text is drawn with the pen.
    painter.setPen(mark);
    // The disc ends at 36, which leaves a gap of 6 before the name.
    painter.drawText(QRect(42, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     mBrandA ? QStringLiteral("Norvane") : QStringLiteral("Tessary"));
}

void NorvaneLogoView::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the logo and released outside does not count.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
