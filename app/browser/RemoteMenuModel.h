#pragma once

#include "MenuItemModel.h"

#include <QSet>
#include <QString>

// The remote outline's context menu as data, built whole for the account: each item's tag is the
// action it sends (the trash item sends the search action, which tells the two apart by the
// title), separators have the tag kSeparator. An item is enabled only when its action is among
// the available ones: an action not built yet stays visible but greyed.
namespace RemoteMenuModel {

inline const QString kSeparator = QStringLiteral("separator");

MenuModel build(bool orkaAccount, bool brandA, const QSet<QString>& availableActions);

} // namespace RemoteMenuModel
