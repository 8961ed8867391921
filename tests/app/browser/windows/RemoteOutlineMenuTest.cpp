/*
 * Sends the centre of each row to an outline view as a right-click position and checks the whole
 * round trip: a source callback is asked about the row found there, a popup is built from the
 * entries it returns, and triggering an entry sends its tag out as a signal. The callback records
 * each selection it receives, so the path and folder flag are compared before the popup is
 * awaited.
 */
#include "RemoteOutlineMenu.h"
#include "AppTestApp.h"
#include "RemoteMenuModel.h"
#include "RemoteTreeModel.h"
#include "TSOutlineView.h"
#include "TSUtility.h"
#include "TestTime.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The outline's right click asks the source for the row under the pointer and opens the menu it
// gives, greyed items and separators as given; a chosen item goes out by its tag.
TEST(RemoteOutlineMenu, ARightClickOpensTheMenuOfTheRowUnderThePointer) {
    appTestApp();
    TSUtility::setDirNode("d", "0", "Documents", "/");
    TSUtility::setDirNode("-", "5", "a.txt", "/");
    RemoteTreeModel model;
    model.setRootListing({QVariantMap{{"filePath", "Documents"}, {"fileSize", "0"}},
                          QVariantMap{{"filePath", "a.txt"}, {"fileSize", "5"}}});
    TSOutlineView outline;
    outline.setModel(&model);
    auto* menu = new RemoteOutlineMenu(&outline);
    menu->followModel();
    QList<RemoteSelection> asked;
    menu->setSource([&asked](const RemoteSelection& selection) {
        asked << selection;
        // Only the first entry's enabled flag follows the selection, so it is enabled for
        // /Documents and greyed for /a.txt; Delete is greyed for both.
        return MenuModel{{"showRemoteFolderSize:", "Get folder size", 0, false, selection.isFolder},
                         {RemoteMenuModel::kSeparator, QString(), 1, false, false},
                         {"deleteRemoteFolder:", "Delete", 2, false, false}};
    });
    QSignalSpy current(menu, &RemoteOutlineMenu::currentPathChanged);
    QSignalSpy chosen(menu, &RemoteOutlineMenu::actionTriggered);
    outline.resize(400, 200);
    outline.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outline, TestTime::scaled(5000)));

    struct Case {
        int row;
        QString path;
        bool folder;
    };
    for (const Case& c : QList<Case>{{0, "/Documents", true}, {1, "/a.txt", false}}) {
        const QRect cell = outline.visualRect(model.index(c.row, RemoteTreeModel::NameColumn));
        // No mouse event is involved: the signal is emitted by hand, with the position in viewport
        // coordinates, as visualRect gives them.
        emit outline.customContextMenuRequested(cell.center());
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.last().path, c.path);
        EXPECT_EQ(asked.last().isFolder, c.folder) << c.path.toStdString();
        EXPECT_EQ(current.last().at(0).toString(), c.path);
        QMenu* shown = nullptr;
        // The wait goes on while there is no active popup or it is not a QMenu; the call that ends
        // it also sets shown.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                            TestTime::scaled(10000)));
        const QList<QAction*> actions = shown->actions();
        ASSERT_EQ(actions.size(), 3);
        EXPECT_TRUE(actions.at(1)->isSeparator());
        EXPECT_EQ(actions.at(0)->isEnabled(), c.folder);
        EXPECT_FALSE(actions.at(2)->isEnabled());
        actions.at(0)->trigger();
        EXPECT_EQ(chosen.last().at(0).toString(), "showRemoteFolderSize:");
        // Closed so that the next pass's wait cannot be met by this row's popup.
        shown->close();
    }
}

} // namespace
