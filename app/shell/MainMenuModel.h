#pragma once

#include "MenuItemModel.h"
#include "MenuState.h"

#include <QList>
#include <QString>

// The application's main menu as data: its menus with their items, each enabled as the session's
// MenuState says, and the bandwidth-test menu that an Orka account of brand A has in third place.
// The window has no search field, so its search lives in the "Search" menu: the panel, the
// recent searches (each sends kRecentSearchPrefix and its place in the list, so that no typed
// text becomes an action's name) and their clearing.
struct MenuSection {
    QString title;
    MenuModel items;
    bool operator==(const MenuSection&) const = default;
};

namespace MainMenuModel {

inline const QString kRecentSearchPrefix = QStringLiteral("change:");

QList<MenuSection> build(const MenuState& state, bool brandA, bool orkaAccount,
                         const QStringList& recentSearches = {});

} // namespace MainMenuModel
