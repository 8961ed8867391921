#pragma once

#include "MenuItemModel.h"

#include <QObject>

#include <functional>

class QAbstractItemView;
class QModelIndex;
class QPoint;
class QWidget;

// The context menu of an item view: at each right click the row under the pointer becomes the
// current one, and the menu is built whole from the model its source gives for that row (an
// invalid index where there is none); it opens without a nested event loop and its items go out
// as signals by their tags.
class ItemViewContextMenu : public QObject {
    Q_OBJECT
public:
    using Source = std::function<MenuModel(const QModelIndex& row)>;

    explicit ItemViewContextMenu(QAbstractItemView* view);

    void setSource(Source source) { mSource = std::move(source); }
    // Opens the items at the point of the view's viewport; a chosen item's tag goes to chosen.
    static void popUp(QAbstractItemView* view, const QPoint& position, const MenuModel& items,
                      QObject* receiver, const std::function<void(const QString& tag)>& chosen);

signals:
    void actionTriggered(const QString& action);

private:
    void popUpAt(const QPoint& position);

    QAbstractItemView* mView;
    Source mSource;
};
