#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Text drawn with a soft shadow below and to the right of it, as the kit's window titles and
// etched labels show it: the text once in the shadow colour, moved by the shadow's offset, then
// once in its own colour (the design's blur of 0.3 points is below what a pixel shows).
class EtchedTextCell {
public:
    static constexpr QPointF shadowOffset{2, 2};

    explicit EtchedTextCell(const QColor& shadowColor = QColor::fromRgbF(1, 1, 1, 0.3f));

    void setShadowColor(const QColor& color);

    // Draws with the painter's font; flags as QPainter::drawText takes them.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, int flags, const QString& text,
                               const QColor& textColor) const;

private:
    QColor mShadowColor;
};
