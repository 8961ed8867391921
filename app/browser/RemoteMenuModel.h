#pragma once

#include "MenuItemModel.h"

#include <QSet>
#include <QString>

// The remote outline's context menu as data, built whole for the account: each item's tag is the
// action it sends, separators have the tag kSeparator. An item is enabled when its action is among
// the available ones (an action not built yet stays visible but greyed) and the selection rules of
// the outline's menu (ViewMenus::remoteOutlineMenu) enable its tag; a tag the rules do not name
// is not held back by them. "View Trash" is the search in the selected folder made in the trash:
// it sends its own action and is enabled as the search is.
namespace RemoteMenuModel {

inline const QString kSeparator = kMenuSeparator;
inline const QString kSearchInFolder = QStringLiteral("searchSelectedRemoteFolder:");
inline const QString kViewTrash = QStringLiteral("viewTrash:");

MenuModel build(bool orkaAccount, bool brandA, const QSet<QString>& availableActions,
                const MenuModel& selectionRules = {});

} // namespace RemoteMenuModel
