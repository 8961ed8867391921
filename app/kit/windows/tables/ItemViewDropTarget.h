#pragma once

#include "DropOperation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QModelIndex;

// Makes any item view a drop target of the main window: a drag passing over it is accepted only
// where the drop operation allows it, and a drop hands its paths, with the folder a restore would
// go to, to the drop operation. It watches the view's viewport, so the view needs no subclass.
class ItemViewDropTarget : public QObject {
    Q_OBJECT
public:
    // The path an index stands for; by default the first column's user data.
    using PathOfIndex = std::function<QString(const QModelIndex&)>;

    ItemViewDropTarget(QAbstractItemView* view, DropOperation::Target target, DropOperation& operation);

    void setPathOfIndex(PathOfIndex pathOfIndex) { mPathOfIndex = std::move(pathOfIndex); }
    // Where a restore dropped on no item goes (the local files table's selected row).
    void setFolderWithoutItem(std::function<QString()> folder) { mFolderWithoutItem = std::move(folder); }

    static QString userDataPath(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString restoreFolderAt(const QPoint& position) const;

    QPointer<QAbstractItemView> mView;
    // Compared with the watched object without reaching the view: while the view is being
    // destroyed its viewport still sends events, and the view is no longer an item view.
    QPointer<QWidget> mViewport;
    DropOperation::Target mTarget;
    DropOperation& mOperation;
    PathOfIndex mPathOfIndex = userDataPath;
    std::function<QString()> mFolderWithoutItem;
};
