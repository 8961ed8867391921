#include "RemoteOutlineMenu.h"

#include "RemoteMenuModel.h"
#include "RemoteTreeModel.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

RemoteOutlineMenu::RemoteOutlineMenu(QTreeView* outline) : QObject(outline), mOutline(outline) {
    mOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mOutline, &QWidget::customContextMenuRequested, this, &RemoteOutlineMenu::popUp);
}

void RemoteOutlineMenu::followModel() {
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
    emit currentPathChanged(selection.path);
    auto* menu = new QMenu(mOutline);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuItemModel& item : mSource(selection)) {
        if (item.tag == RemoteMenuModel::kSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setObjectName(item.tag);
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [this, tag = item.tag] { emit actionTriggered(tag); });
    }
    menu->popup(mOutline->viewport()->mapToGlobal(position));
}
