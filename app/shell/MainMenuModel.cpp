/*
 * Builds the menu bar as plain data from the session state, the brand, the account kind and the
 * recent searches. Most menus come from items, which looks up by title whether an entry is
 * enabled; the search and rate test menus apply rules of their own. build puts the sections
 * together, completes Help and adds Bandwidth Test where it applies. Each entry carries its
 * position, taken from the size of the model as it is appended, so inserting or removing one later
 * would leave wrong positions.
 */
#include "MainMenuModel.h"

namespace {

// A title that namedItems does not list is always enabled; a listed one only while enabledItems
// holds it. The title is the key, so rewording one here without MenuState changes when it is
// enabled.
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
    // This replaces what items worked out from the titles: both tests are enabled or disabled
    // together.
    for (MenuItemModel& item : model)
        item.enabled = state.isRateTestEnabled();
    return model;
}

// A search can start only while no job runs, as the panel cannot search then.
MenuModel searchItems(const MenuState& state, const QStringList& recentSearches) {
    const bool canSearch = state.userLoggedIn && !state.loginWindowVisible && !state.jobsInProgress;
    MenuModel model{{"showSearchPanel:", "Search…", 0, false, canSearch}};
    // The number in the tag counts from 0 while the position counts from 1, after "Search…". With
    // two recent searches the tags end in 0 and 1, the positions are 1 and 2, the separator is 3
    // and the clear entry 4.
    for (const QString& text : recentSearches)
        model.append({MainMenuModel::kRecentSearchPrefix + QString::number(model.size() - 1), text,
                      int(model.size()), false, canSearch});
    model.append({kMenuSeparator, QString(), int(model.size()), false, false});
    // Clearing depends only on there being something to clear, so it works even while a search
    // cannot start.
    model.append(
        {"clearRecent:", "Clear Recent Searches", int(model.size()), false, !recentSearches.isEmpty()});
    return model;
}

} // namespace

namespace MainMenuModel {

QList<MenuSection> build(const MenuState& state, bool brandA, bool orkaAccount,
                         const QStringList& recentSearches) {
    const QString brand = brandA ? QStringLiteral("Norvane") : QStringLiteral("Tessary");
    QList<MenuSection> menus = {
        {brand, items(state, {{"showPreferencesWindow:", "Preferences…"}, {"terminate:", "Quit"}})},
        {QStringLiteral("File"), items(state, {{"onConnect:", "Connect"},
                                               {"onDisconnect:", "Disconnect"},
                                               {"onBackup:", "Backup"},
                                               {"onRestore:", "Restore"},
                                               {"onSchedulerButtonClick:", "Scheduler"}})},
        {QStringLiteral("Search"), searchItems(state, recentSearches)},
        {QStringLiteral("Window"), items(state, {{"showLog:", "Session Log"},
                                                 {"showInteractiveLog:", "Interactive Log"},
                                                 {"showScheduledBackupLog:", "Scheduled Backup Log"}})},
        {QStringLiteral("Help"), items(state, {{"launchHelp:", "Norvane Help"},
                                               {"sendErrorReport:", "Send Error Report"},
                                               {"showWebsite:", "Website"}})},
    };
    // This reference is good only until the insert below, which may move the sections in memory.
    MenuModel& help = menus.last().items;
    // The session's rules know the help item by one title; the menu names the install's brand.
    help.first().title = brand + " Help";
    // Which version runs can be seen at any time, logged in or not.
    help.append({kMenuSeparator, QString(), int(help.size()), false, false});
    // The first section is titled with the brand, so this reads "About Norvane" or "About
    // Tessary".
    help.append({"orderFrontStandardAboutPanel:", QStringLiteral("About %1").arg(menus.first().title),
                 int(help.size()), false, true});
    // Index 2 places the menu between File and Search. It goes in last, after all use of the help
    // reference.
    if (brandA && orkaAccount)
        menus.insert(2, {QStringLiteral("Bandwidth Test"), rateTestItems(state)});
    return menus;
}

} // namespace MainMenuModel
