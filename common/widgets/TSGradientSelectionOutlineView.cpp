/*
 * Paints selected tree rows with a highlight image beneath the normal row drawing, and makes a
 * right click select the row under the pointer.
 */
#include "TSGradientSelectionOutlineView.h"

#include <QMouseEvent>
#include <QPainter>

TSGradientSelectionOutlineView::TSGradientSelectionOutlineView(QWidget* parent)
    : QTreeView(parent), mHighlight("highlight_light_blue", "highlight_grey") {
    SelectionHighlight::clearSelectionColours(this);
}

// The highlight goes first so that the row's text and icons land on top of it. It starts at x 0
// and spans the viewport, so it covers the indentation and all columns.
void TSGradientSelectionOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    if (selectionModel() != nullptr && selectionModel()->rowIntersectsSelection(index.row(), index.parent()))
        mHighlight.draw(*painter, QRect(0, option.rect.y(), viewport()->width(), option.rect.height()),
                        SelectionHighlight::isFirstResponder(this));
    QTreeView::drawRow(painter, option, index);
}

void TSGradientSelectionOutlineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && selectionModel() != nullptr) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            // Replaces the whole selection, even when the clicked row was one of several selected.
            // A right click on empty space skips this and keeps the selection up to the base
            // class.
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            viewport()->update();
        }
    }
    QTreeView::mousePressEvent(event);
}
