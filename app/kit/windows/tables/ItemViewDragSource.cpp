/*
 * Follows the left button on the view's viewport and turns a press and a long enough move into a
 * copy drag of the selected rows. Press and release pass on to the view, so its selection is up to
 * date when the paths are collected.
 */
#include "ItemViewDragSource.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>

ItemViewDragSource::ItemViewDragSource(QAbstractItemView* view, DraggedPaths::Source source)
    : QObject(view), mView(view), mViewport(view->viewport()), mSource(source) {
    view->viewport()->installEventFilter(this);
}

// Rows with an empty path are left out, and null comes back when no path remains. The caller takes
// over the returned data; in a drag, QDrag owns it.
QMimeData* ItemViewDragSource::mimeDataForSelection() const {
    QStringList paths;
    for (const QModelIndex& row : mView->selectionModel()->selectedRows()) {
        const QString path = mPathOfIndex(row);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths.isEmpty() ? nullptr : DraggedPaths::mimeDataForNodes(mSource, paths);
}

// The press still selects as the view does; a move far enough with the button held starts the drag.
bool ItemViewDragSource::eventFilter(QObject* watched, QEvent* event) {
    if (!mViewport || watched != mViewport)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        mPressed = press->button() == Qt::LeftButton;
        mPressedAt = press->position().toPoint();
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        mPressed = false;
        return false;
    }
    if (event->type() != QEvent::MouseMove || !mPressed)
        return false;
    const auto* move = static_cast<QMouseEvent*>(event);
    if ((move->position().toPoint() - mPressedAt).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Cleared before the drag, so one press starts at most one, and a press without paths is not
    // tried again at each further move.
    mPressed = false;
    QMimeData* data = mimeDataForSelection();
    if (!data)
        return false;
    auto* drag = new QDrag(mView);
    drag->setMimeData(data);
    // Runs until the drag ends; the move is then consumed, so the view does not act on it too.
    drag->exec(Qt::CopyAction);
    return true;
}
