/*
 * Checks which menu items a session state enables and which menus are built for a brand and
 * account kind. Most tests are tables of named cases: loggedIn() gives a base state, with() raises
 * further flags on a copy, and the result goes to MenuState::enabledItems(),
 * MainMenuModel::build() or one of the ViewMenus builders. The first test compares item titles,
 * while the later ones look items up by tag or compare whole ordered lists. The session and the
 * selection are passed in as arguments, so the tests need no fixture and no order among
 * themselves.
 */
#include "MenuState.h"
#include "MainMenuModel.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Expected sets are made by subtracting from this one, so a title added to namedItems() is
// expected to be enabled in each case that uses allBut(), unless the case excludes it.
const QSet<QString> kAll(MenuState::namedItems().begin(), MenuState::namedItems().end());

// Set difference ignores a title that kAll does not hold. An exclusion whose title has left
// namedItems() therefore causes no failure here and has to be removed by hand.
QSet<QString> allBut(const QSet<QString>& titles) {
    return kAll - titles;
}

// The set in enabled is the complete expectation: an item that is enabled but not listed fails the
// case just as a missing one does. Being a set, it says nothing about menu order.
struct MenuCase {
    const char* name;
    MenuState state;
    QSet<QString> enabled;
};

// Raises the login flag alone; the other flags keep the defaults of MenuState, which is what the
// cases called idle rely on.
MenuState loggedIn() {
    MenuState state;
    state.userLoggedIn = true;
    return state;
}

// The state is taken by value, so the caller's copy stays as it was and one base can serve several
// cases. The pointer to member lets one helper raise whichever bool flag is named, and calls can
// be nested. It can only raise a flag, not clear one.
MenuState with(MenuState state, bool MenuState::*flag) {
    state.*flag = true;
    return state;
}

TEST(MenuState, TheNamedItemsFollowTheSession) {
    // A run is described by two flags together, jobsInProgress and backupRunning. The last four
    // cases add one more flag to this state, and each of them also loses Disconnect, so the loss
    // comes from the added flag and not from the run.
    MenuState backup = with(with(loggedIn(), &MenuState::jobsInProgress), &MenuState::backupRunning);
    // The login window case still has userLoggedIn set but expects an empty set: that window
    // overrides the login. An open scheduler sheet blocks the same three items as a backup does,
    // without a job running.
    const QList<MenuCase> cases = {
        {"before login", MenuState{}, {"Connect", "Norvane Help"}},
        {"login window in front", with(loggedIn(), &MenuState::loginWindowVisible), {}},
        {"idle", loggedIn(), allBut({"Connect"})},
        {"during a backup", backup, allBut({"Connect", "Backup", "Restore"})},
        {"scheduler sheet open", with(loggedIn(), &MenuState::schedulerSheetOpen),
         allBut({"Connect", "Backup", "Restore"})},
        {"deletion", with(backup, &MenuState::storagePlatformDeletion),
         allBut({"Connect", "Backup", "Restore", "Disconnect"})},
        {"delete request", with(backup, &MenuState::deleteRequestRunning),
         allBut({"Connect", "Backup", "Restore", "Disconnect"})},
        {"sync clean-up", with(backup, &MenuState::syncCleanupRunning),
         allBut({"Connect", "Backup", "Restore", "Disconnect"})},
        {"search", with(backup, &MenuState::searchRunning),
         allBut({"Connect", "Backup", "Restore", "Disconnect"})},
    };
    for (const MenuCase& test : cases)
        EXPECT_EQ(test.state.enabledItems(), test.enabled) << test.name;
}

// Returns the flag of the first item with this tag. A tag that is not in the menu is a failure of
// its own, because a plain false would let the cases that expect a disabled item pass after the
// item had disappeared.
bool enabled(const MenuModel& menu, const QString& tag) {
    for (const MenuItemModel& item : menu)
        if (item.tag == tag)
            return item.enabled;
    // GoogleTest's fatal checks can't be used in a function that returns a value, so the failure
    // is only recorded and the caller goes on with false.
    ADD_FAILURE() << "no item " << tag.toStdString();
    return false;
}

// The rate test is an Orka account's, one at a time, and neither before login nor under the
// login window.
TEST(MenuState, TheRateTestItems) {
    // Base for the cases below; "classic account" leaves this flag out and "not logged in" sets it
    // without the login, so each half of the condition is tried alone.
    MenuState orka = with(loggedIn(), &MenuState::orkaAccount);
    struct Case {
        const char* name;
        MenuState state;
        bool expected;
    };
    const QList<Case> cases = {
        {"classic account", loggedIn(), false},
        {"test running", with(orka, &MenuState::rateTestRunning), false},
        {"login window in front", with(orka, &MenuState::loginWindowVisible), false},
        {"not logged in", with(MenuState{}, &MenuState::orkaAccount), false},
        {"idle Orka account", orka, true},
    };
    for (const Case& test : cases) {
        // The last argument is true in each case, even for the classic account, so the rate-test
        // menu is there at index 2. What differs is state.orkaAccount and the other flags, and
        // these alone must decide whether its items are enabled.
        const QList<MenuSection> menus = MainMenuModel::build(test.state, true, true);
        EXPECT_EQ(enabled(menus.at(2).items, "getUploadTransferRate:"), test.expected) << test.name;
        EXPECT_EQ(enabled(menus.at(2).items, "getDownloadTransferRate:"), test.expected) << test.name;
    }
}

// The window has no search field, so its searches live in a menu of their own: the panel, the
// recent patterns in stored order (each sent by its place, never by its text) and their clearing,
// searchable only while no job runs.
TEST(MenuState, TheSearchMenu) {
    // The enabled list holds tags in menu order, so it checks the sequence as well as the choice.
    struct Case {
        const char* name;
        MenuState state;
        QStringList recent;
        QStringList enabled;
    };
    const QString search = "showSearchPanel:";
    // Clearing depends on there being a recent pattern, not on the session: with "a*" stored it is
    // enabled even before login, while an idle session with no pattern has it disabled. In the
    // last case "b&c" is first in the list and gets "change:0", and "a*" gets "change:1".
    const QList<Case> cases = {
        {"not logged in", MenuState{}, {"a*"}, {"clearRecent:"}},
        {"a job runs", with(loggedIn(), &MenuState::jobsInProgress), {"a*"}, {"clearRecent:"}},
        {"login window in front", with(loggedIn(), &MenuState::loginWindowVisible), {}, {}},
        {"idle, no recent search", loggedIn(), {}, {search}},
        {"idle, two recent searches",
         loggedIn(),
         {"b&c", "a*"},
         {search, "change:0", "change:1", "clearRecent:"}},
    };
    for (const Case& test : cases) {
        const QList<MenuSection> menus = MainMenuModel::build(test.state, true, false, test.recent);
        // Without an Orka account the search menu is the third one. The check is fatal because the
        // items read below would otherwise belong to another menu and fail in a misleading way.
        ASSERT_EQ(menus.at(2).title, "Search") << test.name;
        QStringList titles;
        QStringList enabledTags;
        for (const MenuItemModel& item : menus.at(2).items) {
            titles << item.title;
            if (item.enabled)
                enabledTags << item.tag;
        }
        // The titles must match the stored patterns exactly, including the "&" that Qt's own menus
        // would read as a mnemonic mark. The entry with an empty title stands before the clearing
        // item even when no pattern is stored.
        EXPECT_EQ(titles, (QStringList{"Search…"} + test.recent + QStringList{"", "Clear Recent Searches"}))
            << test.name;
        EXPECT_EQ(enabledTags, test.enabled) << test.name;
    }
    // The rate-test menu of brand A's Orka account stays third, before the search menu.
    EXPECT_EQ(MainMenuModel::build(loggedIn(), true, true).at(3).title, "Search");
}

// Folder size and exclusion are decided separately: a mounted volume can be excluded but not
// sized, and the application bundle can be sized but not excluded.
TEST(MenuState, TheLocalTreesMenu) {
    struct Case {
        const char* name;
        LocalSelection selection;
        bool sizeEnabled;
        QString excludeTitle;
        bool excludeEnabled;
    };
    // The selections are filled by position. The folder and the volume differ in the third value
    // and in the name, and the size item follows that difference. The title turns to "Include" for
    // the file, where the fifth value is true.
    const QList<Case> cases = {
        {"nothing selected", {}, false, "Exclude files/folders", false},
        {"a folder", {true, true, false, "Docs", false, true}, true, "Exclude files/folders", true},
        {"a mounted volume", {true, true, true, "usb", false, true}, false, "Exclude files/folders", true},
        {"a file", {true, false, false, "notes.txt", true, true}, false, "Include files/folders", true},
        {"an application bundle",
         {true, false, false, "Tool.app", false, false},
         true,
         "Exclude files/folders",
         false},
    };
    for (const Case& test : cases) {
        const MenuModel menu = ViewMenus::localOutlineMenu(test.selection);
        EXPECT_EQ(enabled(menu, "showFolderSize:"), test.sizeEnabled) << test.name;
        // The title is read by position while the flags are found by tag, so this also fixes the
        // exclude item as the second entry of the menu.
        EXPECT_EQ(menu.at(1).title, test.excludeTitle) << test.name;
        EXPECT_EQ(enabled(menu, "excludeSelected:"), test.excludeEnabled) << test.name;
    }
}

// Each case looks at a single tag, and the expected value depends on the selection and the session
// together.
TEST(MenuState, TheRemoteTreesMenu) {
    // These two selections are shared so that cases can differ in the state alone: the file's
    // version history is enabled when idle and disabled during a search, with nothing else
    // changed.
    const RemoteSelection folder{true, "/Docs", true, 0};
    const RemoteSelection file{true, "/Docs/a.txt", false, 3};
    struct Case {
        const char* name;
        RemoteSelection selection;
        MenuState state;
        QString tag;
        bool expected;
    };
    // A last value of 3 enables the version history and a last value of 1 does not. The snapshot
    // and key folder cases use an idle session, so the refusal has to come from the selection.
    const QList<Case> cases = {
        {"folder size of a folder", folder, loggedIn(), "showRemoteFolderSize:", true},
        {"folder size of a file", file, loggedIn(), "showRemoteFolderSize:", false},
        {"folder size during a job", folder, with(loggedIn(), &MenuState::jobsInProgress),
         "showRemoteFolderSize:", false},
        {"versions of a file", file, loggedIn(), "showVersionHistory:", true},
        {"versions of a first version", {true, "/a.txt", false, 1}, loggedIn(), "showVersionHistory:", false},
        {"versions during a search", file, with(loggedIn(), &MenuState::searchRunning),
         "showVersionHistory:", false},
        {"delete of a snapshot",
         {true, "/BackUp_nightly.1/a", true, 0},
         loggedIn(),
         "deleteRemoteFolder:",
         false},
        {"delete under a sheet", folder, with(loggedIn(), &MenuState::mainWindowHasSheet),
         "deleteRemoteFolder:", false},
        {"share of the key folder", {true, "/Encrypted_Data", true, 0}, loggedIn(), "onShare:", false},
        {"rename", file, loggedIn(), "onRename:", true},
        {"nothing selected", {}, loggedIn(), "onRename:", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(enabled(ViewMenus::remoteOutlineMenu(test.selection, test.state), test.tag), test.expected)
            << test.name;
}

// Removal accepts several rows, while the folder size needs exactly one. The backupRunning flag is
// enough to block removal here, without jobsInProgress.
TEST(MenuState, TheBackupSetTablesMenu) {
    struct Case {
        const char* name;
        BackupSetSelection selection;
        MenuState state;
        QString tag;
        bool expected;
    };
    const QList<Case> cases = {
        {"size of one folder", {1, true}, loggedIn(), "showBackupSetFolderSize:", true},
        {"size of two rows", {2, false}, loggedIn(), "showBackupSetFolderSize:", false},
        {"remove", {2, false}, loggedIn(), "deleteBackupSet:", true},
        {"remove during a backup",
         {1, true},
         with(loggedIn(), &MenuState::backupRunning),
         "deleteBackupSet:",
         false},
        {"nothing selected", {}, loggedIn(), "revealBackupSetItem:", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(enabled(ViewMenus::backupSetMenu(test.selection, test.state), test.tag), test.expected)
            << test.name;
}

} // namespace

namespace {

// Keeps the menus in the order they were built, so the comparison below covers their places too.
QStringList menuTitles(const QList<MenuSection>& menus) {
    QStringList titles;
    for (const MenuSection& menu : menus)
        titles << menu.title;
    return titles;
}

// The bandwidth menu needs both brand A and an Orka account; brand B with such an account has the
// same layout as a classic one. Where it appears, it moves the search menu from index 2 to index
// 3.
TEST(MainMenuModel, TheMenusFollowTheBrandAndTheAccountKind) {
    struct Case {
        const char* name;
        bool brandA;
        bool orka;
        QStringList titles;
    };
    const QList<Case> cases = {
        {"brand A classic", true, false, {"Norvane", "File", "Search", "Window", "Help"}},
        {"brand A Orka", true, true, {"Norvane", "File", "Bandwidth Test", "Search", "Window", "Help"}},
        {"brand B Orka", false, true, {"Tessary", "File", "Search", "Window", "Help"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(menuTitles(MainMenuModel::build(MenuState{}, test.brandA, test.orka)), test.titles)
            << test.name;
}

// The help item names the install's brand, and follows the session's rules in either brand.
TEST(MainMenuModel, TheHelpItemNamesTheBrand) {
    struct Case {
        const char* name;
        bool brandA;
        QString title;
    };
    const QList<Case> cases = {{"brand A", true, "Norvane Help"}, {"brand B", false, "Tessary Help"}};
    MenuState loginInFront = loggedIn();
    loginInFront.loginWindowVisible = true;
    for (const Case& test : cases) {
        // The two states are before login, where help must already work, and the login window in
        // front, where it must not. Inside this loop the name enabled is the expected value and
        // hides the helper function above.
        for (const auto& [state, enabled] : {std::pair{MenuState{}, true}, std::pair{loginInFront, false}}) {
            // Help is expected as the first item of the last menu. The item is copied out, so the
            // checks below don't depend on how long the built list lives.
            const MenuItemModel help = MainMenuModel::build(state, test.brandA, false).last().items.first();
            EXPECT_EQ(help.tag, "launchHelp:") << test.name;
            EXPECT_EQ(help.title, test.title) << test.name;
            EXPECT_EQ(help.enabled, enabled) << test.name;
        }
    }
}

// Builds the largest layout, brand A with an Orka account, from an untouched state. The result is
// an ordered list over all menus, so an item that becomes enabled before login, or moves past
// another enabled one, fails it.
TEST(MainMenuModel, OnlyTheNamedItemsFollowTheSession) {
    const QList<MenuSection> menus = MainMenuModel::build(MenuState{}, true, true);
    QStringList enabled;
    for (const MenuSection& menu : menus)
        for (const MenuItemModel& item : menu.items)
            if (item.enabled)
                enabled << item.tag;
    EXPECT_EQ(enabled, (QStringList{"terminate:", "onConnect:", "onSchedulerButtonClick:", "launchHelp:",
                                    "orderFrontStandardAboutPanel:"}));
}

} // namespace
