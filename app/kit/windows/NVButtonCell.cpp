/*
 * Colours a drawing in two passes on copies, so the given image is unchanged.
 */
#include "NVButtonCell.h"

#include <QPainter>

QImage NVButtonCell::tinted(const QImage& drawn, const QColor& tint) {
    if (!tint.isValid() || tint.alpha() == 0)
        return drawn;
    QImage coloured = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&coloured);
        // SourceIn keeps the alpha already there, so clear pixels stay clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(coloured.rect(), tint);
    }
    QImage result = coloured;
    {
        QPainter painter(&result);
        // Multiplying leaves the tint under white and turns it black under black.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, drawn);
    }
    return result;
}
