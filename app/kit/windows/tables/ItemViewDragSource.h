#pragma once

#include "DraggedPaths.h"
#include "ItemViewDropTarget.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QMimeData;

// Makes any item view a drag source inside the main window: a drag of its selected rows carries
// their paths under the window's private type, with the side they came from. Dragging out to the
// file manager is not offered. It watches the view's viewport, so the view needs no subclass.
class ItemViewDragSource : public QObject {
    Q_OBJECT
public:
    ItemViewDragSource(QAbstractItemView* view, DraggedPaths::Source source);

    void setPathOfIndex(ItemViewDropTarget::PathOfIndex pathOfIndex) {
        mPathOfIndex = std::move(pathOfIndex);
    }
    // What a drag of the current selection carries; null when nothing is selected.
    QMimeData* mimeDataForSelection() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> mView;
    // Compared with the watched object without reaching the view: while the view is being
    // destroyed its viewport still sends events, and the view is no longer an item view.
    QPointer<QWidget> mViewport;
    DraggedPaths::Source mSource;
    ItemViewDropTarget::PathOfIndex mPathOfIndex = ItemViewDropTarget::userDataPath;
    QPoint mPressedAt;
    bool mPressed = false;
};
