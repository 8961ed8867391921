#pragma once

#include "MenuItemModel.h"
#include "MenuState.h"

#include <QList>
#include <QString>

// The application's main menu as data: its menus with their items, each enabled as the session's
// MenuState says, and the bandwidth-test menu that an Orka account of brand A has in third place.
struct MenuSection {
    QString title;
    MenuModel items;
    bool operator==(const MenuSection&) const = default;
};

namespace MainMenuModel {

QList<MenuSection> build(const MenuState& state, bool brandA, bool orkaAccount);

} // namespace MainMenuModel
