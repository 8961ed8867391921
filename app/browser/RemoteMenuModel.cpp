/*
 * Builds the remote outline's context menu in two passes: a fixed sequence of tag and title pairs
 * is chosen for the kind of account, then each pair becomes an item with its position and enabled
 * state. Nothing is kept between calls, so a change in the actions or rules needs a new build().
 */
#include "RemoteMenuModel.h"

#include <QPair>

namespace RemoteMenuModel {

namespace {

bool allowedBy(const MenuModel& rules, const QString& tag) {
    for (const MenuItemModel& rule : rules) {
        // The first rule with the tag decides; a later one with the same tag is not reached.
        if (rule.tag == tag)
            return rule.enabled;
    }
    return true;
}

} // namespace

MenuModel build(bool orkaAccount, bool brandA, const QSet<QString>& availableActions,
                const MenuModel& selectionRules) {
    using Item = QPair<QString, QString>;
    const Item separator{kSeparator, QString()};
    const Item folderSize{"showRemoteFolderSize:", "Get folder size"};
    const Item share{"onShare:", "Share"};
    const Item refresh{"refreshSelectedRemoteFolder:", "Refresh"};
    const Item remove{"deleteRemoteFolder:", "Delete"};
    QList<Item> items;
    if (orkaAccount) {
        items = {folderSize,
                 separator,
                 {"showVersionHistory:", "Show Version History"},
                 separator,
                 {"onRename:", "Rename"},
                 share,
                 separator,
                 {kSearchInFolder, "Search"},
                 refresh,
                 separator,
                 remove,
                 {kViewTrash, "View Trash"}};
    } else {
        items = {folderSize, separator};
        if (!brandA)
            items << share;
        items << refresh << separator << remove;
    }
    MenuModel menu;
    for (const Item& item : items) {
        MenuItemModel model;
        model.tag = item.first;
        model.title = item.second;
        // The size before the append is the item's own position, separators included: for a
        // classic brand A account "Refresh" gets 2 and "Delete" 4.
        model.index = int(menu.size());
        const QString& rule = item.first == kViewTrash ? kSearchInFolder : item.first;
        model.enabled =
            item.first != kSeparator && availableActions.contains(rule) && allowedBy(selectionRules, rule);
        menu.append(model);
    }
    return menu;
}

} // namespace RemoteMenuModel
