/*
 * Splits painting by selection: an unselected cell goes to the stock delegate, a selected one gets
 * the tiles first and then the subclass's drawing over them.
 */
#include "GradientTableCell.h"

#include "TiledHighlight.h"

void GradientTableCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (!(option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    TiledHighlight::tile(*painter, option.rect, TiledHighlight::imageFor(option.widget));
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paintOnHighlight(*painter, cell);
}
