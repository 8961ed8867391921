#pragma once

#include "MenuItemModel.h"
#include "MenuState.h"

#include <QObject>

#include <functional>

class QTreeView;

// The remote outline's context menu and selection: the menu is built whole, at each right click,
// from the model its source gives for the row under the pointer, and opens without a nested
// event loop; its items and the row that becomes current go out as signals.
class RemoteOutlineMenu : public QObject {
    Q_OBJECT
public:
    using Source = std::function<MenuModel(const RemoteSelection&)>;

    explicit RemoteOutlineMenu(QTreeView* outline);

    void setSource(Source source) { mSource = std::move(source); }
    // Follows the outline's model; called whenever the outline is given one.
    void followModel();
    // The row at the index as the menu's rules see it.
    static RemoteSelection selectionAt(const QModelIndex& index);

signals:
    void actionTriggered(const QString& action);
    void currentPathChanged(const QString& path);

private:
    void popUp(const QPoint& position);

    QTreeView* mOutline;
    Source mSource;
};
