#pragma once

#include "MenuItemModel.h"

#include <QObject>

#include <functional>

class QAbstractItemView;

// The context menu of an item view whose rows stand for paths (the local tree, the backup-set
// table): a right click on a row not selected selects it; the menu is then built whole from the
// model its source gives for the selected rows' paths, and opens without a nested event loop. Its
// items go out by their actions.
class PathContextMenu : public QObject {
    Q_OBJECT
public:
    using Source = std::function<MenuModel(const QStringList& paths)>;

    // The rows' paths are the view's data of the role in the column.
    PathContextMenu(QAbstractItemView* view, int pathColumn, int pathRole);

    void setSource(Source source) { mSource = std::move(source); }

signals:
    void actionTriggered(const QString& action);

private:
    void popUp(const QPoint& position);
    QStringList selectedPaths() const;

    QAbstractItemView* mView;
    const int mPathColumn;
    const int mPathRole;
    Source mSource;
};
