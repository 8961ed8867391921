/*
 * Builds the logged-in main window for a brand and kind of account, compares its texts, toolbar,
 * panes and columns with expected values, and grabs screenshots along the way. The brand tests
 * each pass one ShotCase to checkShot, which holds the shared checks. The other tests deal with
 * the menus, the progress window's place and state, the layout on a small screen, and the painting
 * of a progress cell. All but the last get their windows from a LoggedInShell, which has to stay
 * alive while its windows are used.
 */
#include "AppTestApp.h"
#include "AppWindows.h"
#include "DistributedNotificationCenter.h"
#include "LoggedInShell.h"
#include "MainWindow.h"
#include "NorvaneLogoView.h"
#include "NorvaneforMacController.h"
#include "ProgressWindow.h"
#include "ScreenPlacement.h"
#include "Shots.h"
#include "TSBackgroundView.h"
#include "TSOutlineView.h"
#include "TSSpinningProgressCell.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "ToolBarSet.h"

#include <QApplication>
#include <QDBusConnection>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// One row of input and expected results. The brand tests fill it by position, so a new or moved
// field means changing every initializer; two neighbouring booleans swapped by mistake would still
// compile.
struct ShotCase {
    // Labels each failure message and ends the screenshot's name: "brand-a-orka" gives
    // "app-main-brand-a-orka".
    const char* name;
    const char* brand;
    // The brand's name as the windows show it.
    QString brandName;
    bool orka;
    bool newAccount;
    QString title;
    // Names that must be missing from the toolbar's actions; an empty list checks nothing.
    QStringList absentItems;
    bool share;
    bool trash;
    // Expected header of the remote outline's column 1. It also decides which tooltip the upgrade
    // button must have.
    QString remoteRoot;
};

// An ASSERT in here returns from this function only, not from the calling test, so a test that
// adds steps after the call would still run them.
void checkShot(const ShotCase& test) {
    {
        LoggedInShell shell(test.brand, test.orka, test.newAccount);
        MainWindow& window = shell.main();
        EXPECT_TRUE(window.isVisible()) << test.name;
        EXPECT_EQ(window.windowTitle(), test.title) << test.name;
        // The help and about items name the brand the program was installed as.
        const QAction* help = window.menuBar()->findChild<QAction*>("launchHelp:");
        const QAction* about = window.menuBar()->findChild<QAction*>("orderFrontStandardAboutPanel:");
        // Both pointers are dereferenced next, so a missing item has to stop the checks here.
        ASSERT_TRUE(help && about) << test.name;
        EXPECT_EQ(help->text(), test.brandName + " Help") << test.name;
        EXPECT_EQ(about->text(), "About " + test.brandName) << test.name;
        EXPECT_EQ(window.menuBar()->actions().constFirst()->text(), test.brandName) << test.name;
        for (const QString& item : test.absentItems)
            EXPECT_FALSE(window.toolBarSet()->actions().contains(item)) << test.name;
        EXPECT_TRUE(window.toolBarSet()->actions().contains("onBackup:")) << test.name;
        EXPECT_EQ(window.toolBarSet()->height(), 66) << test.name;
        // A button's geometry is relative to its parent, so for a direct child of the toolbar it
        // can be compared with the toolbar's own rect. A button cut off at an edge fails, even if
        // Qt still counts it as visible.
        for (const QToolButton* button : window.toolBarSet()->findChildren<QToolButton*>()) {
            EXPECT_TRUE(window.toolBarSet()->rect().contains(button->geometry())) << test.name;
            EXPECT_TRUE(button->isVisible()) << test.name << " " << button->objectName().toStdString();
        }
        EXPECT_EQ(window.logoView()->size(), QSize(130, 50)) << test.name;
        EXPECT_EQ(window.shareButton()->isVisible(), test.share) << test.name;
        EXPECT_EQ(window.trashButton()->isVisible(), test.trash) << test.name;
        const QAbstractItemModel* remote = window.remoteOutline()->model();
        ASSERT_NE(remote, nullptr) << test.name;
        EXPECT_EQ(remote->headerData(1, Qt::Horizontal), test.remoteRoot) << test.name;
        // The tooltip goes with the brand, not with the kind of account: "My Norvane" expects
        // "Upgrade Account", "My Tessary" expects "Firewall Guidance".
        EXPECT_EQ(window.upgradeButton()->toolTip(),
                  test.remoteRoot == "My Norvane" ? "Upgrade Account" : "Firewall Guidance")
            << test.name;
        EXPECT_EQ(remote->headerData(0, Qt::Horizontal), QString(QChar(0x2A00))) << test.name;
        const QHeaderView* header = window.remoteOutline()->header();
        // Hidden sections still count in count(), so they are subtracted to get the columns a user
        // sees: five with orka, four without.
        EXPECT_EQ(header->count() - header->hiddenSectionCount(), test.orka ? 5 : 4) << test.name;
        // Visibility alone would let a pane squeezed to a sliver pass, hence the least width as
        // well.
        for (const char* pane : {"DefaultBackupSetView", "LocalOutline", "RemoteOutline", "BackupSetTable"}) {
            const QWidget* found = window.findChild<QWidget*>(pane);
            ASSERT_NE(found, nullptr) << test.name << " " << pane;
            EXPECT_TRUE(found->isVisible() && found->width() > 50) << test.name << " " << pane;
        }
        const QImage shot = Shots::grab(window, QString("app-main-") + test.name);
        const QWidget* ground = window.centralWidget();
        // The shot covers the whole window, so a point three pixels inside the central widget is
        // mapped to window coordinates before its pixel is read.
        const QPoint corner = ground->mapTo(&window, QPoint(3, 3));
        EXPECT_TRUE(Shots::near(shot.pixelColor(corner), TSBackgroundView::color())) << test.name;
    }
}

// Each brand has its own configuration table, which a program reads once: one brand a test.
TEST(MainWindowShots, BrandAClassic) {
    checkShot({"brand-a-classic",
               "norvane",
               "Norvane",
               false,
               false,
               "alice : Norvane for Linux",
               {},
               false,
               false,
               "My Norvane"});
}

TEST(MainWindowShots, BrandAOrka) {
    checkShot({"brand-a-orka",
               "norvane",
               "Norvane",
               true,
               false,
               "alice : Norvane for Linux",
               {"onSnapshotButtonClick:"},
               true,
               true,
               "My Norvane"});
}

TEST(MainWindowShots, BrandANewClassicAccount) {
    // Differs from the classic case above only in the new account, which is expected to lose one
    // toolbar item.
    checkShot({"brand-a-new-classic",
               "norvane",
               "Norvane",
               false,
               true,
               "alice : Norvane for Linux",
               {"toggleMultipleMacDetails:"},
               false,
               false,
               "My Norvane"});
}

TEST(MainWindowShots, BrandBClassic) {
    // Here a classic account shows the share button but not the trash button, while brand A's
    // classic account shows neither.
    checkShot({"brand-b-classic",
               "tessary",
               "Tessary",
               false,
               false,
               "alice : Tessary for Linux",
               {},
               true,
               false,
               "My Tessary"});
}

TEST(MainWindowShots, TheMenusFollowTheSession) {
    LoggedInShell shell("norvane", true, false);
    QStringList menus;
    for (QAction* menu : shell.main().menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"Norvane", "File", "Bandwidth Test", "Search", "Window", "Help"}));
    // The search menu opens the panel from the keyboard and sets its clearing apart.
    const QAction* search = shell.main().menuBar()->findChild<QAction*>("showSearchPanel:");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->shortcut(), QKeySequence(QKeySequence::Find));
    // Index 3 is Search in the order expected above: Norvane 0, File 1, Bandwidth Test 2.
    const QList<QAction*> searchItems = shell.main().menuBar()->actions().at(3)->menu()->actions();
    ASSERT_EQ(searchItems.size(), 3);
    EXPECT_TRUE(searchItems.at(1)->isSeparator());
    const QAction* connect = shell.main().menuBar()->findChild<QAction*>("onConnect:");
    const QAction* backup = shell.main().menuBar()->findChild<QAction*>("onBackup:");
    ASSERT_TRUE(connect && backup);
    // The shell is already logged in, so connecting is disabled while backing up is offered.
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_TRUE(backup->isEnabled());
}

TEST(MainWindowShots, TheProgressWindowIsCentredOverTheMainWindow) {
    LoggedInShell shell("norvane", false, false);
    shell.main().setGeometry(100, 80, 1000, 700);
    shell.controller->setProgressWindowPosition("Backup");
    ProgressWindow& progress = *shell.windows->progressWindow();
    ASSERT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.windowTitle(), "Backup: Norvane progress");
    // The main window keeps at least its least size, which may be larger than what was asked.
    const QRect main = shell.main().geometry();
    // Half the difference in size is added to the main window's corner. With a main window at x
    // 100 and 1000 wide, a progress window 400 wide would stand at 100 + 600 / 2 = 400.
    EXPECT_EQ(progress.pos(), QPoint(main.x() + (main.width() - progress.width()) / 2,
                                     main.y() + (main.height() - progress.height()) / 2));
    Shots::grab(progress, "app-progress-window");
}

TEST(MainWindowShots, TheProgressWindowFollowsTheMainWindowIntoTheDockAndBack) {
    LoggedInShell shell("norvane", false, false);
    shell.controller->setProgressWindowPosition("Backup");
    ProgressWindow& progress = *shell.windows->progressWindow();
    shell.main().setWindowState(Qt::WindowMinimized);
    // The change of state arrives through the event loop, so it is polled for rather than read at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isMinimized(); }, TestTime::scaled(5000)));
    shell.main().setWindowState(Qt::WindowNoState);
    // A hidden window is not minimized either, so visibility is checked too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !progress.isMinimized() && progress.isVisible(); },
                                TestTime::scaled(5000)));
}

// On a screen of 640 x 480, with the window manager's frame, the whole window fits: the panes
// shrink, every toolbar button stays on the toolbar, and the controls below wrap into rows as wide
// as the window, with nothing to scroll sideways to.
TEST(MainWindowShots, TheMainWindowFitsASmallScreen) {
    LoggedInShell shell("norvane", false, false);
    MainWindow& window = shell.main();
    // The frame takes a border at the left, right and bottom but a title bar at the top, so the
    // width loses two borders and the height one.
    const QSize small(640 - 2 * ScreenPlacement::kBorderAllowance,
                      480 - ScreenPlacement::kTitleBarAllowance - ScreenPlacement::kBorderAllowance);
    window.resize(small);
    // A resize below the window's least size is held at that size, so the wait runs out and the
    // message reports the size reached. The checks below mean nothing at any other size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == small; }, TestTime::scaled(5000)))
        << window.width() << "x" << window.height() << " is the least size";
    const QList<QToolButton*> buttons = window.toolBarSet()->findChildren<QToolButton*>();
    // Without buttons the loop below would pass having checked nothing.
    ASSERT_FALSE(buttons.isEmpty());
    for (const QToolButton* button : buttons) {
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
        EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())))
            << button->objectName().toStdString();
    }
    const auto* rows = window.findChild<QWidget*>("MainWindowControls");
    ASSERT_NE(rows, nullptr);
    // Lets pending layout events run before positions are read.
    QApplication::processEvents();
    for (const QWidget* control : rows->findChildren<QWidget*>()) {
        if (!control->isVisible())
            continue;
        // Controls may be nested at any depth, so each is mapped to the window. Only the left and
        // right edges are checked, since wrapping moves controls downwards.
        const QRect placed(control->mapTo(&window, QPoint(0, 0)), control->size());
        EXPECT_GE(placed.left(), 0) << control->metaObject()->className();
        EXPECT_LE(placed.right(), window.width())
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
    for (const char* pane : {"DefaultBackupSetView", "LocalOutline", "RemoteOutline", "BackupSetTable"})
        EXPECT_GT(window.findChild<QWidget*>(pane)->width(), 50) << pane;
    Shots::grab(window, "app-main-small-screen");
}

TEST(MainWindowShots, TheProgressCellPaintsItsShareOfTheBar) {
    // Qt needs its application object before the first widget, and no LoggedInShell is built here.
    appTestApp();
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), 50.0);
    QTableView table;
    table.setModel(&model);
    // A view does not own its delegate; the table passed as parent deletes it.
    table.setItemDelegate(new TSSpinningProgressCell(&table));
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.setColumnWidth(0, 200);
    table.resize(240, 60);
    table.show();
    const QImage shot = Shots::grab(*table.viewport(), "app-progress-cell");
    const QRect cell = table.visualRect(model.index(0, 0));
    // At a value of 50 the bar should end near the middle, so the samples fall on either side:
    // about 50 and 150 pixels into the 200-wide column. visualRect is in viewport coordinates and
    // the shot is of the viewport, so no mapping is needed.
    const QColor filled = shot.pixelColor(cell.left() + cell.width() / 4, cell.center().y());
    const QColor empty = shot.pixelColor(cell.left() + cell.width() * 3 / 4, cell.center().y());
    // The samples are compared only with each other, so the test does not depend on particular
    // colours.
    EXPECT_NE(filled, empty);
}

} // namespace
