/*
 * Paints a text cell in one of two ways. An unselected cell goes to the base delegate untouched; a
 * selected one gets the tile first, then its text, shortened to the free width, drawn over it.
 */
#include "GradientTableTextCell.h"

#include "StringTruncation.h"
#include "TiledHighlight.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// The shortening the view asks for; none keeps the whole text.
int truncationMode(const QWidget* widget) {
    // A null widget, or one that is no item view, casts to null and is treated as Qt::ElideRight.
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    switch (view ? view->textElideMode() : Qt::ElideRight) {
    case Qt::ElideLeft:
        return kTruncateHead;
    case Qt::ElideMiddle:
        return kTruncateMiddle;
    case Qt::ElideRight:
        return kTruncateTail;
    case Qt::ElideNone:
        break;
    }
    // Negative, so paint leaves the text whole.
    return -1;
}

} // namespace

void GradientTableTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (!(option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    TiledHighlight::tile(*painter, option.rect, TiledHighlight::imageFor(option.widget));
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Only the left edge moves: a cell 100 wide leaves 98 for the text, and the shortening
    // measures against that same width.
    const QRect frame = option.rect.adjusted(2, 0, 0, 0);
    QString text = cell.text;
    const int mode = truncationMode(option.widget);
    if (mode >= 0) {
        const QFontMetricsF metrics(cell.font);
        text = NSStringByTruncatingStringWithAttributesForWidth(
            text, [&metrics](const QString& each) { return metrics.horizontalAdvance(each); }, frame.width(),
            mode);
    }
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(Qt::white);
    painter->drawText(frame, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    painter->restore();
}
