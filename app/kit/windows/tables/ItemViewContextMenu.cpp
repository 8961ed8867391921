#include "ItemViewContextMenu.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMenu>

ItemViewContextMenu::ItemViewContextMenu(QAbstractItemView* view) : QObject(view), mView(view) {
    mView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mView, &QWidget::customContextMenuRequested, this, &ItemViewContextMenu::popUpAt);
}

// A right click on a row outside the selection selects that row alone, as a left click would; on
// a selected row it keeps the selection, so that the menu acts on all of it.
void ItemViewContextMenu::popUpAt(const QPoint& position) {
    if (!mSource)
        return;
    const QModelIndex row = mView->indexAt(position);
    QItemSelectionModel* selection = mView->selectionModel();
    if (row.isValid() && selection && !selection->isSelected(row))
        selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    popUp(mView, position, mSource(row), this, [this](const QString& tag) { emit actionTriggered(tag); });
}

void ItemViewContextMenu::popUp(QAbstractItemView* view, const QPoint& position, const MenuModel& items,
                                QObject* receiver, const std::function<void(const QString& tag)>& chosen) {
    auto* menu = new QMenu(view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuItemModel& item : items) {
        if (item.tag == kMenuSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setObjectName(item.tag);
        action->setEnabled(item.enabled);
        QObject::connect(action, &QAction::triggered, receiver, [chosen, tag = item.tag] { chosen(tag); });
    }
    menu->popup(view->viewport()->mapToGlobal(position));
}
