/*
 * Opens the context menu of the remote tree and reports the path the user is on. Both a change of
 * the current row and a right click go through selectionAt(), which turns an index into a
 * RemoteSelection.
 */
#include "RemoteOutlineMenu.h"

#include "ItemViewContextMenu.h"
#include "RemoteMenuModel.h"
#include "RemoteTreeModel.h"

#include <QItemSelectionModel>
#include <QTreeView>

RemoteOutlineMenu::RemoteOutlineMenu(QTreeView* outline) : QObject(outline), mOutline(outline) {
    mOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mOutline, &QWidget::customContextMenuRequested, this, &RemoteOutlineMenu::popUp);
}

void RemoteOutlineMenu::followModel() {
    // A view has no selection model until it has a model, and setModel() makes a new one, so this
    // has to be called after each setModel().
    QItemSelectionModel* selection = mOutline->selectionModel();
    if (!selection)
        return;
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit currentPathChanged(selectionAt(current).path); });
}

RemoteSelection RemoteOutlineMenu::selectionAt(const QModelIndex& index) {
    RemoteSelection selection;
    if (!index.isValid())
        return selection;
    // The index may be in whichever column was clicked, so path and flags are read from the check
    // column of the same row.
    const QModelIndex row = index.siblingAtColumn(RemoteTreeModel::CheckColumn);
    selection.hasRow = true;
    selection.path = row.data(RemoteTreeModel::kPathRole).toString();
    selection.isFolder = !row.flags().testFlag(Qt::ItemNeverHasChildren);
    selection.version = index.siblingAtColumn(RemoteTreeModel::VersionColumn).data().toInt();
    return selection;
}

void RemoteOutlineMenu::popUp(const QPoint& position) {
    if (!mSource)
        return;
    const RemoteSelection selection = selectionAt(mOutline->indexAt(position));
    // Sent before the menu opens; a click below the rows gives an empty path.
    emit currentPathChanged(selection.path);
    ItemViewContextMenu::popUp(mOutline, position, mSource(selection), this,
                               [this](const QString& tag) { emit actionTriggered(tag); });
}
