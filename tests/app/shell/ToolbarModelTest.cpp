/*
 * Checks the buttons that ToolbarModel::build returns for three toolbar variants, and the checked
 * state of the two that act as switches. Buttons are compared by tag and in order, so moving one
 * fails as surely as dropping one.
 */
#include "ToolbarModel.h"

#include <gtest/gtest.h>

namespace {

QStringList tagsOf(const MenuModel& items) {
    QStringList tags;
    for (const MenuItemModel& item : items)
        tags << item.tag;
    return tags;
}

TEST(ToolbarModel, TheAccountsSetOfButtons) {
    const QStringList common = {
        "onBackup:", "onRestore:", "onSchedulerButtonClick:", "showPreferencesWindow:", "onSyncButtonClick:"};
    struct Case {
        const char* name;
        MainWindowState::Toolbar variant;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"full", MainWindowState::Toolbar::Full,
         common + QStringList{"onSnapshotButtonClick:", "toggleMultipleMacDetails:", "showLog:"}},
        {"Orka", MainWindowState::Toolbar::WithoutSnapshots,
         common + QStringList{"toggleMultipleMacDetails:", "showLog:"}},
        {"new classic", MainWindowState::Toolbar::WithoutMultipleComputers,
         common + QStringList{"onSnapshotButtonClick:", "showLog:"}},
    };
    for (const Case& test : cases) {
        const MenuModel items = ToolbarModel::build(test.variant, false, false);
        EXPECT_EQ(tagsOf(items), test.expected) << test.name;
        // The index has to follow the place in this variant's own list, with no gap where a button
        // is left out: "showLog:" is 7 in the full set and 6 in the other two.
        for (int index = 0; index < items.size(); ++index)
            EXPECT_EQ(items[index].index, index) << test.name;
    }
}

TEST(ToolbarModel, TheSwitchesShowTheirState) {
    for (const bool on : {false, true}) {
        // The two flags always get opposite values, so a build that mixed them up would fail on
        // both passes.
        const MenuModel items = ToolbarModel::build(MainWindowState::Toolbar::Full, on, !on);
        for (const MenuItemModel& item : items) {
            if (item.tag == "onSnapshotButtonClick:")
                EXPECT_EQ(item.checked, on);
            else if (item.tag == "toggleMultipleMacDetails:")
                EXPECT_EQ(item.checked, !on);
            else
                EXPECT_FALSE(item.checked) << item.tag.toStdString();
        }
    }
}

} // namespace
