/*
 * Replaces QLabel's painting with the etched cell's, using the label's own font, alignment,
 * wrapping and text colour.
 */
#include "EtchedText.h"

#include <QPainter>

EtchedText::EtchedText(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

void EtchedText::setShadowColor(const QColor& color) {
    mCell.setShadowColor(color);
    update();
}

void EtchedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    // QPainter::drawText takes alignment and wrapping together as one set of flags.
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    mCell.drawInteriorWithFrame(painter, QRectF(contentsRect()), flags, text(),
                                palette().color(foregroundRole()));
}
