/*
 * Turns a view's context-menu request into a popup: the click settles the selection, the selected
 * rows' paths go to the source, and each entry of the returned model becomes an action that emits
 * its tag.
 */
#include "PathContextMenu.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMenu>

PathContextMenu::PathContextMenu(QAbstractItemView* view, int pathColumn, int pathRole)
    : QObject(view), mView(view), mPathColumn(pathColumn), mPathRole(pathRole) {
    mView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mView, &QWidget::customContextMenuRequested, this, &PathContextMenu::popUp);
}

QStringList PathContextMenu::selectedPaths() const {
    QStringList paths;
    if (const QItemSelectionModel* selection = mView->selectionModel())
        for (const QModelIndex& row : selection->selectedRows(mPathColumn))
            paths << row.data(mPathRole).toString();
    return paths;
}

void PathContextMenu::popUp(const QPoint& position) {
    if (!mSource)
        return;
    const QModelIndex row = mView->indexAt(position);
    // A click inside a multiple selection leaves it whole, so with three rows selected the source
    // gets three paths.
    if (row.isValid() && mView->selectionModel() &&
        !mView->selectionModel()->isRowSelected(row.row(), row.parent()))
        mView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    auto* menu = new QMenu(mView);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A click on empty space passes no paths, even while rows are selected.
    for (const MenuItemModel& item : mSource(row.isValid() ? selectedPaths() : QStringList())) {
        QAction* action = menu->addAction(item.title);
        action->setObjectName(item.tag);
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [this, tag = item.tag] { emit actionTriggered(tag); });
    }
    menu->popup(mView->viewport()->mapToGlobal(position));
}
