/*
 * Draws a selected row's text on one line, shortened beforehand to the frame's width. The view's
 * elide mode is translated into a truncation mode, and the text is measured in the same font it is
 * then drawn with.
 */
#include "GradientTableTextCell.h"

#include "StringTruncation.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// The shortening the view asks for; none keeps the whole text.
int truncationMode(const QWidget* widget) {
    // A widget that is null or no item view counts as eliding on the right.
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
    return -1;
}

} // namespace

void GradientTableTextCell::paintOnHighlight(QPainter& painter, const QStyleOptionViewItem& cell) const {
    const QRect frame = cell.rect.adjusted(2, 0, 0, 0);
    QString text = cell.text;
    const int mode = truncationMode(cell.widget);
    if (mode >= 0) {
        const QFontMetricsF metrics(cell.font);
        text = NSStringByTruncatingStringWithAttributesForWidth(
            text, [&metrics](const QString& each) { return metrics.horizontalAdvance(each); }, frame.width(),
            mode);
    }
    // The view paints its other cells with the same painter, so font and pen must be put back.
    painter.save();
    painter.setFont(cell.font);
    painter.setPen(Qt::white);
    painter.drawText(frame, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    painter.restore();
}
