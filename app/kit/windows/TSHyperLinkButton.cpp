/*
 * Draws a frame around a flat button while the mouse is inside. resetTracking decides whether the
 * mouse is followed, enterEvent obeys that, and setMouseInside alone changes the inside state and
 * asks for a repaint.
 */
#include "TSHyperLinkButton.h"

#include "Additons.h"

#include <QEvent>
#include <QPainter>

TSHyperLinkButton::TSHyperLinkButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    setFont(small);
    // Needed here because events sent while the base classes are being built do not reach this
    // class's event.
    resetTracking();
}

void TSHyperLinkButton::setDoesNotTrackMouseInside(bool doesNot) {
    mDoesNotTrackMouseInside = doesNot;
    resetTracking();
}

bool TSHyperLinkButton::event(QEvent* event) {
    // Qt sends this event after the change, so parentWidget() already gives the new parent.
    if (event->type() == QEvent::ParentChange)
        resetTracking();
    return QPushButton::event(event);
}

// A button without a window (no parent) has nothing to track the mouse in.
void TSHyperLinkButton::resetTracking() {
    mIsTracking = parentWidget() && !mDoesNotTrackMouseInside;
    // No frame may stay behind once tracking stops. Switching it on again shows none until the
    // next enter event.
    if (!mIsTracking)
        setMouseInside(false);
}

void TSHyperLinkButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    if (mIsTracking)
        setMouseInside(true);
}

void TSHyperLinkButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    setMouseInside(false);
}

void TSHyperLinkButton::setMouseInside(bool inside) {
    if (inside == mIsMouseInside)
        return;
    mIsMouseInside = inside;
    update();
}

// The frame first, with its shadow a little right and down, then the button over it.
void TSHyperLinkButton::paintEvent(QPaintEvent* event) {
    if (mIsMouseInside) {
        // Inset by one so that the frame's line falls inside the widget.
        const QPainterPath frame =
            Additons::bezierPathWithRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kFrameRadius);
        // This painter ends with the block, before QPushButton opens its own: a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.strokePath(frame.translated(0.6, 0.6), QPen(palette().color(QPalette::Shadow), 1.0));
        QColor grey(Qt::lightGray);
        grey.setAlphaF(0.6);
        painter.strokePath(frame, QPen(grey, 1.0));
    }
    QPushButton::paintEvent(event);
}
