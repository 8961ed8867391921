/*
 * Centres a selected row's icon in its cell, measured in logical size so that a high-density
 * pixmap is not drawn larger.
 */
#include "GradientTableImageCell.h"

#include <QPainter>

void GradientTableImageCell::paintOnHighlight(QPainter& painter, const QStyleOptionViewItem& cell) const {
    if (cell.icon.isNull())
        return;
    const QPixmap image = cell.icon.pixmap(cell.decorationSize);
    const QSize size = image.deviceIndependentSize().toSize();
    const QRect& frame = cell.rect;
    // Across, each half rounds down by itself: 40 wide with a 15-wide image gives 20 - 7 = 13.
    painter.drawPixmap(QRect(QPoint(frame.x() + frame.width() / 2 - size.width() / 2,
                                    frame.y() + (frame.height() - size.height()) / 2),
                             size),
                       image);
}
