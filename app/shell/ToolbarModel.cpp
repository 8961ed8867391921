/*
 * Lists the toolbar's buttons in display order: five fixed ones, up to two that depend on the
 * variant, then the logs.
 */
#include "ToolbarModel.h"

namespace ToolbarModel {

MenuModel build(MainWindowState::Toolbar variant, bool snapshotsShown, bool multipleComputersOn) {
    // Each variant test removes one button, so no variant loses both.
    const bool snapshots = variant != MainWindowState::Toolbar::WithoutSnapshots;
    const bool multipleComputers = variant != MainWindowState::Toolbar::WithoutMultipleComputers;
    MenuModel items = {{"onBackup:", "Backup"},
                       {"onRestore:", "Restore"},
                       {"onSchedulerButtonClick:", "Scheduler"},
                       {"showPreferencesWindow:", "Preferences"},
                       {"onSyncButtonClick:", "Sync"}};
    if (snapshots)
        items.append(MenuItemModel{"onSnapshotButtonClick:", "Snapshots", 0, snapshotsShown});
    if (multipleComputers)
        items.append(
            MenuItemModel{"toggleMultipleMacDetails:", "Multiple computers", 0, multipleComputersOn});
    items.append(MenuItemModel{"showLog:", "Logs"});
    // Numbered last to leave no gaps: without the snapshot button, "Multiple computers" gets 5 and
    // "Logs" 6.
    for (int index = 0; index < items.size(); ++index)
        items[index].index = index;
    return items;
}

} // namespace ToolbarModel
