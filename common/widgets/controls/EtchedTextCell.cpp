/*
 * Draws a text twice, first as an offset shadow and then in its own colour, so the text covers the
 * shadow where they overlap.
 */
#include "EtchedTextCell.h"

#include <QPainter>

EtchedTextCell::EtchedTextCell(const QColor& shadowColor) : mShadowColor(shadowColor) {}

void EtchedTextCell::setShadowColor(const QColor& color) {
    mShadowColor = color;
}

void EtchedTextCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, int flags,
                                           const QString& text, const QColor& textColor) const {
    // Gives the caller's painter its own pen back afterwards.
    painter.save();
    painter.setPen(mShadowColor);
    painter.drawText(frame.translated(shadowOffset), flags, text);
    painter.setPen(textColor);
    painter.drawText(frame, flags, text);
    painter.restore();
}
