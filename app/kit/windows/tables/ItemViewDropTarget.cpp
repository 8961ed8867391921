/*
 * Filters the viewport's drag events and answers them in place of the view. Enter, move and drop
 * all go through the same check by the drop operation, and only an accepted drop performs it. The
 * operation is held by reference, so it must outlive this object.
 */
#include "ItemViewDropTarget.h"

#include "DraggedPaths.h"

#include <QAbstractItemView>
#include <QDropEvent>

ItemViewDropTarget::ItemViewDropTarget(QAbstractItemView* view, DropOperation::Target target,
                                       DropOperation& operation)
    : QObject(view), mView(view), mViewport(view->viewport()), mTarget(target), mOperation(operation) {
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
}

QString ItemViewDropTarget::userDataPath(const QModelIndex& index) {
    return index.siblingAtColumn(0).data(Qt::UserRole).toString();
}

// The remote tree gets an empty folder. Elsewhere the item under the pointer decides, by its first
// column whichever column was hit; off the items the fallback is asked, if one is set.
QString ItemViewDropTarget::restoreFolderAt(const QPoint& position) const {
    if (mTarget == DropOperation::Target::RemoteTree)
        return QString();
    const QModelIndex index = mView->indexAt(position);
    if (!index.isValid())
        return mFolderWithoutItem ? mFolderWithoutItem() : QString();
    const QModelIndex first = index.siblingAtColumn(0);
    return DropOperation::restoreFolderForItem(mPathOfIndex(first), mView->model()->hasChildren(first));
}

bool ItemViewDropTarget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!mViewport || watched != mViewport ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QObject::eventFilter(watched, event);
    // Enter and move events derive from QDropEvent, so one cast serves all three types.
    auto* drag = static_cast<QDropEvent*>(event);
    const QMimeData* data = drag->mimeData();
    const bool allowed = data && mOperation.validateDrop(DraggedPaths::sourceOf(*data), mTarget);
    if (!allowed) {
        // Refused events are consumed as well, or the view's own drag handling could still accept
        // them.
        drag->ignore();
        return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (type == QEvent::Drop)
        mOperation.performDropOperation(DraggedPaths::fromMimeData(*data), mTarget,
                                        restoreFolderAt(drag->position().toPoint()));
    return true;
}
