#include "ToolBarSet.h"
#include "AppTestApp.h"
#include "TestTime.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

MenuModel items(const QStringList& tags) {
    MenuModel model;
    for (const QString& tag : tags)
        model.append({tag, tag, int(model.size())});
    return model;
}

// The login settles the account's kind while the main window shows: the toolbar built again then
// shows every button it now has, where the user clicks them.
TEST(ToolBarSet, ButtonsBuiltAgainWhileItShowsAreShown) {
    appTestApp();
    ToolBarSet toolbar;
    toolbar.render(items({"onBackup:", "onRestore:", "onSnapshotButtonClick:"}));
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar, TestTime::scaled(5000)));
    toolbar.render(items({"onBackup:", "onRestore:", "toggleMultipleMacDetails:"}));
    const QList<QToolButton*> buttons = toolbar.findChildren<QToolButton*>();
    ASSERT_EQ(toolbar.actions(), QStringList({"onBackup:", "onRestore:", "toggleMultipleMacDetails:"}));
    for (const QToolButton* button : buttons)
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
}

} // namespace
