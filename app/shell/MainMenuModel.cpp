#include "MainMenuModel.h"

namespace {

MenuModel items(const MenuState& state, const QList<std::pair<QString, QString>>& tagsAndTitles) {
    const QSet<QString> enabled = state.enabledItems();
    const QStringList& named = MenuState::namedItems();
    MenuModel model;
    for (const auto& [tag, title] : tagsAndTitles)
        model.append(
            {tag, title, int(model.size()), false, !named.contains(title) || enabled.contains(title)});
    return model;
}

MenuModel rateTestItems(const MenuState& state) {
    MenuModel model = items(
        state, {{"getUploadTransferRate:", "Upload Speed"}, {"getDownloadTransferRate:", "Download Speed"}});
    for (MenuItemModel& item : model)
        item.enabled = state.isRateTestEnabled();
    return model;
}

} // namespace

namespace MainMenuModel {

QList<MenuSection> build(const MenuState& state, bool brandA, bool orkaAccount) {
    QList<MenuSection> menus = {
        {brandA ? QStringLiteral("Norvane") : QStringLiteral("Tessary"),
         items(state, {{"showPreferencesWindow:", "Preferences…"}, {"terminate:", "Quit"}})},
        {QStringLiteral("File"), items(state, {{"onConnect:", "Connect"},
                                               {"onDisconnect:", "Disconnect"},
                                               {"onBackup:", "Backup"},
                                               {"onRestore:", "Restore"},
                                               {"onSchedulerButtonClick:", "Scheduler"}})},
        {QStringLiteral("Window"), items(state, {{"showLog:", "Session Log"},
                                                 {"showInteractiveLog:", "Interactive Log"},
                                                 {"showScheduledBackupLog:", "Scheduled Backup Log"}})},
        {QStringLiteral("Help"), items(state, {{"launchHelp:", "Norvane for Mac Help"},
                                               {"sendErrorReport:", "Send Error Report"},
                                               {"showWebsite:", "Website"}})},
    };
    if (brandA && orkaAccount)
        menus.insert(2, {QStringLiteral("Bandwidth Test"), rateTestItems(state)});
    return menus;
}

} // namespace MainMenuModel
