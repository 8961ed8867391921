/*
 * Paints a tree's selection highlight beneath its rows, and adapts right clicks and drags to whole
 * rows. Each override does its own work around the QTreeView method of the same name, and the
 * selection model is the state they share.
 */
#include "TSGradientSelectionOutlineView.h"

#include "DragImage.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

TSGradientSelectionOutlineView::TSGradientSelectionOutlineView(QWidget* parent)
    : QTreeView(parent), mHighlight("highlight_light_blue", "highlight_grey") {
    SelectionHighlight::clearSelectionColours(this);
}

void TSGradientSelectionOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    // The highlight must come before the base call, which draws the row's content over it.
    // Starting at x 0 and spanning the viewport, it also covers the indentation.
    if (selectionModel() != nullptr && selectionModel()->rowIntersectsSelection(index.row(), index.parent()))
        mHighlight.draw(*painter, QRect(0, option.rect.y(), viewport()->width(), option.rect.height()),
                        SelectionHighlight::isFirstResponder(this));
    QTreeView::drawRow(painter, option, index);
}

void TSGradientSelectionOutlineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && selectionModel() != nullptr) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // A right click on empty space leaves the selection as it is.
        if (index.isValid()) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            viewport()->update();
        }
    }
    QTreeView::mousePressEvent(event);
}

void TSGradientSelectionOutlineView::startDrag(Qt::DropActions supportedActions) {
    // selectedRows counts rows, not cells: three selected rows of four columns give 3, while
    // selectedIndexes below passes on 12 indexes.
    const int rows = int(selectionModel()->selectedRows().size());
    if (rows < 2) {
        QTreeView::startDrag(supportedActions);
        return;
    }
    QMimeData* data = model()->mimeData(selectionModel()->selectedIndexes());
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data. The badge has to be set before exec, which runs the
    // whole drag.
    drag->setMimeData(data);
    DragImage::setOn(*drag, rows);
    drag->exec(supportedActions, defaultDropAction());
}
