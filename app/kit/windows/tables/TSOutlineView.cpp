/*
 * Widens the first column after rows appear and handles right presses itself. Expansion and the
 * model's changes only request a fit; the pending flag merges requests until a zero timer runs it,
 * so many insertions cost one measurement.
 */
#include "TSOutlineView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

TSOutlineView::TSOutlineView(QWidget* parent) : QTreeView(parent) {
    connect(this, &QTreeView::expanded, this, &TSOutlineView::fitTreeColumnSoon);
}

void TSOutlineView::setModel(QAbstractItemModel* model) {
    // Drops only the connections made here to the former model, so that its later changes no
    // longer ask for a fit.
    for (const QMetaObject::Connection& connection : std::as_const(mModelConnections))
        disconnect(connection);
    mModelConnections.clear();
    QTreeView::setModel(model);
    if (!model)
        return;
    // A folder's rows often come after it was expanded, when its listing arrives.
    mModelConnections
        << connect(model, &QAbstractItemModel::rowsInserted, this, &TSOutlineView::fitTreeColumnSoon)
        << connect(model, &QAbstractItemModel::modelReset, this, &TSOutlineView::fitTreeColumnSoon)
        << connect(model, &QAbstractItemModel::layoutChanged, this, &TSOutlineView::fitTreeColumnSoon);
    fitTreeColumnSoon();
}

// Once per turn of the event loop, after the view has laid out the rows that came.
void TSOutlineView::fitTreeColumnSoon() {
    if (mFitPending)
        return;
    mFitPending = true;
    QTimer::singleShot(0, this, &TSOutlineView::fitTreeColumn);
}

void TSOutlineView::fitTreeColumn() {
    // Cleared before the early return, or no later fit could be scheduled.
    mFitPending = false;
    if (!model() || isColumnHidden(0))
        return;
    // With a section of 200, a need of 240 widens it and a need of 150 leaves it.
    const int needed = sizeHintForColumn(0);
    if (needed > header()->sectionSize(0))
        header()->resizeSection(0, needed);
}

void TSOutlineView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex clicked = indexAt(event->position().toPoint());
    if (event->button() != Qt::RightButton || !clicked.isValid() || !selectionModel()) {
        QTreeView::mousePressEvent(event);
        return;
    }
    selectionModel()->setCurrentIndex(clicked,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Paints before returning, where update() would wait for the event loop.
    viewport()->repaint();
    event->accept();
}
