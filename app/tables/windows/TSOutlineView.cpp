/*
 * Takes a right press on a valid row for itself, making that row current and selected; other
 * presses go on to QTreeView.
 */
#include "TSOutlineView.h"

#include <QMouseEvent>

void TSOutlineView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex clicked = indexAt(event->position().toPoint());
    if (event->button() != Qt::RightButton || !clicked.isValid() || !selectionModel()) {
        QTreeView::mousePressEvent(event);
        return;
    }
    selectionModel()->setCurrentIndex(clicked,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // repaint() paints before it returns, where update() would wait for the event loop.
    viewport()->repaint();
    event->accept();
}
