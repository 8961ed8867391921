/*
 * Paints an image cell: unselected ones the standard way, selected ones as a tiled highlight with
 * the icon centred on it.
 */
#include "GradientTableImageCell.h"

#include "TiledHighlight.h"

#include <QPainter>

void GradientTableImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (!(option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    TiledHighlight::tile(*painter, option.rect, TiledHighlight::imageFor(option.widget));
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The highlight is already drawn, so a selected cell without an icon still shows as selected.
    if (cell.icon.isNull())
        return;
    const QPixmap image = cell.icon.pixmap(cell.decorationSize);
    const QSize size = image.deviceIndependentSize().toSize();
    const QRect& frame = option.rect;
    // Centred in logical pixels: a 16 by 16 icon in a 100 by 20 cell starts 42 from the left and 2
    // from the top.
    painter->drawPixmap(QRect(QPoint(frame.x() + frame.width() / 2 - size.width() / 2,
                                     frame.y() + (frame.height() - size.height()) / 2),
                              size),
                        image);
}
