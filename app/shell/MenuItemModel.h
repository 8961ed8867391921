#pragma once

#include <QList>
#include <QString>

// One item of a menu or the toolbar as the windows render it: the action it sends (its tag), its
// title, its place, whether it is checked and whether it is enabled.
struct MenuItemModel {
    QString tag;
    QString title;
    int index = 0;
    bool checked = false;
    bool enabled = true;
    bool operator==(const MenuItemModel&) const = default;
};

using MenuModel = QList<MenuItemModel>;

// The tag of a separator between a menu's items.
inline const QString kMenuSeparator = QStringLiteral("separator");
