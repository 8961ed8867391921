// The context menus of the main window's local tree and backup-set table, opened by a right click
// on the real views: the tree's exclude toggle takes a folder out of the set and the set's size
// drops; "Get folder size" of either tells the folder's size in a sheet. The "Add Folder…" button
// under the places lists a folder chosen in its open panel, and refuses what cannot be listed.

#include "ProgramShell.h"

#include "BackupSet.h"
#include "BackupSetFile.h"
#include "BackupSetTableModel.h"
#include "HostPaths.h"
#include "LocalFilesTableModel.h"
#include "LocalOutlineModel.h"
#include "PrivateFolder.h"
#include "Shots.h"
#include "TSOutlineView.h"
#include "TSTableView.h"
#include "tessaryExtension.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Creates the missing parent folders too. The bytes are really written, and the QFile destructor
// flushes and closes the file, so its size is final when this returns.
void makeSizedFile(const QString& path, qsizetype bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Finds a sheet by its object name, "Sheet " followed by the context, among the top-level windows.
// It waits up to 20 seconds, because a sheet may come only after work in the background, and
// returns null if none shows. Hidden sheets don't count, so a dismissed one is not taken for a new
// one.
QMessageBox* visibleMenuSheet(const QString& context) {
    QMessageBox* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "Sheet " + context && top->isVisible())
                    found = qobject_cast<QMessageBox*>(top);
            return found != nullptr;
        },
        20000);
    return found;
}

// A right click at the row's middle; the menu that opens, or none.
QMenu* rightClickRow(QAbstractItemView* view, const QModelIndex& row) {
    // visualRect() answers in viewport coordinates, so the event is sent to the viewport and not
    // to the view, whose origin can differ by a header or a frame.
    const QPoint at = view->visualRect(row).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    // sendEvent() delivers at once, so the menu is already the active popup on the next line. This
    // works only while the view opens its menu without blocking; a menu run in its own event loop
    // would not return here until closed.
    QApplication::sendEvent(view->viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Actions are found by object name, which stays the same while the visible text changes. A null
// menu gives a null action, so a test can check both with one assertion.
QAction* menuItem(QMenu* menu, const char* action) {
    return menu ? menu->findChild<QAction*>(action) : nullptr;
}

// Each test starts logged in as "alice", with Docs as the whole backup set and 10 + 307200 =
// 307210 bytes of files in it.
class ViewMenus : public testing::Test {
protected:
    // The order matters: the files, the saved set and the marker are on disk before logIn(), so
    // the login finds an existing set and not an empty account.
    void SetUp() override {
        makeSizedFile(docs + "/note.txt", 10);
        makeSizedFile(docs + "/Big/blob.bin", 300 * 1024);
        // The same name that logIn() sets again later. It is set ahead of backupSetPaths(), so
        // that the set is written for the account that then logs in.
        AccountSession& session = shell.controller->session();
        session.gNorvaneUserName = "alice";
        shell.controller->setCurrentTessaryUserName("alice");
        const BackupSetPaths paths = shell.controller->backupSetPaths();
        ASSERT_TRUE(PrivateFolder::ensureParentOf(paths.referenceFile));
        ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({docs}));
        ASSERT_TRUE(PrivateFolder::ensureParentOf(paths.firstLoginMarker));
        ASSERT_TRUE(tessaryExtension::saveToFile("0", paths.firstLoginMarker));
        shell.logIn(false);
        ASSERT_TRUE(shell.main().isVisible());
    }

    // A folder with no entry reads as 0, so "not measured yet" and "excluded" look alike here. A
    // test must see the full size first before a 0 means that the folder was taken out.
    quint64 setSizeOfDocs() {
        return shell.controller->backupSet().tree().tableSizes().value(docs).toULongLong();
    }

    // The home folder chosen among the places, as a click on its row chooses it.
    void chooseHome() {
        TSTableView* places = shell.main().localFilesTable();
        const QAbstractItemModel* model = places->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(LocalFilesTableModel::kPathRole).toString() == home)
                places->selectionModel()->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
    }

    // The tree may list a folder only some time after its place is chosen, so the row is polled
    // for up to 20 seconds. The result is invalid if the path never appears. A QModelIndex is not
    // kept up to date when the model changes, so ask for it again after an edit.
    QModelIndex outlineRow(const QString& path) {
        auto* model = qobject_cast<LocalOutlineModel*>(shell.main().localOutline()->model());
        QModelIndex found;
        (void)QTest::qWaitFor(
            [&] { return (found = model ? model->indexOfPath(path) : QModelIndex()).isValid(); }, 20000);
        return found;
    }

    ProgramShell shell{"norvane"};
    // Members are initialized in the order of their declaration: the home folder is asked for
    // after the shell has started, and `docs` is built from `home`, so it must stay below it.
    const QString home = HostPaths::homeFolder();
    const QString docs = home + "/Docs";
};

// A folder of the set excluded from the tree counts nothing in the set's total; included again,
// it is measured again.
TEST_F(ViewMenus, TheTreesExcludeToggleTakesAFolderOutOfTheSetsSize) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return setSizeOfDocs() >= 300 * 1024; }, 30000)) << setSizeOfDocs();
    // A reference, not a copy, so the waits below see the text change as the controller updates
    // it.
    const MainWindowState& window = shell.controller->mainWindowState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.backupSetSizeText.isEmpty(); }, 30000));
    const QString totalBefore = window.backupSetSizeText;
    chooseHome();
    TSOutlineView* outline = shell.main().localOutline();
    const QModelIndex docsRow = outlineRow(docs);
    ASSERT_TRUE(docsRow.isValid());

    QMenu* menu = rightClickRow(outline, docsRow);
    ASSERT_NE(menu, nullptr);
    QAction* exclude = menuItem(menu, "excludeSelected:");
    ASSERT_NE(exclude, nullptr);
    EXPECT_EQ(exclude->text(), "Exclude files/folders");
    Shots::grab(*menu, "app-local-outline-menu");
    exclude->trigger();
    // trigger() runs the action without closing the popup as a real click would. Left open, this
    // menu could still be the active popup at the next right click.
    menu->close();

    // The exclusion itself is checked at once, while the sizes are waited for, as they follow
    // later.
    EXPECT_TRUE(shell.controller->backupSet().exclusions().shouldExcludeUserFile(docs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return setSizeOfDocs() == 0; }, 30000)) << setSizeOfDocs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.backupSetSizeText != totalBefore; }, 30000));
    Shots::grab(shell.main(), "app-main-folder-excluded");

    // The same item includes it again, and the size comes back.
    menu = rightClickRow(outline, outlineRow(docs));
    ASSERT_NE(menuItem(menu, "excludeSelected:"), nullptr);
    EXPECT_EQ(menuItem(menu, "excludeSelected:")->text(), "Include files/folders");
    menuItem(menu, "excludeSelected:")->trigger();
    menu->close();
    EXPECT_FALSE(shell.controller->backupSet().exclusions().shouldExcludeUserFile(docs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return setSizeOfDocs() >= 300 * 1024; }, 30000)) << setSizeOfDocs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.backupSetSizeText == totalBefore; }, 30000))
        << window.backupSetSizeText.toStdString();
    // Shows that both commands found a handler: an action that nothing handles is recorded by the
    // shell's spy.
    EXPECT_TRUE(shell.unhandledActions().isEmpty()) << shell.unhandledActions().join(' ').toStdString();
}

TEST_F(ViewMenus, SizeOfFolderTellsTheFoldersSizeFromTheTreeAndTheTable) {
    chooseHome();
    QMenu* menu = rightClickRow(shell.main().localOutline(), outlineRow(docs));
    QAction* size = menuItem(menu, "showFolderSize:");
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(size->isEnabled());
    size->trigger();
    menu->close();
    QMessageBox* sheet = visibleMenuSheet("Folder Size");
    ASSERT_NE(sheet, nullptr);
    // 307210 / 1024 is just over 300, so the text has to count in units of 1024; in units of 1000
    // it would say 307.
    EXPECT_TRUE(sheet->text().contains("300")) << sheet->text().toStdString();
    Shots::grab(*sheet, "app-folder-size-sheet");
    // Dismissed before the table's turn, or the second search would find this sheet and pass
    // without the table's command having done anything.
    sheet->defaultButton()->click();

    TSTableView* table = shell.main().backupSetTable();
    QModelIndex row;
    for (int each = 0; each < table->model()->rowCount(); ++each)
        if (table->model()->index(each, BackupSetTableModel::kPathColumn).data().toString() == docs)
            row = table->model()->index(each, BackupSetTableModel::kPathColumn);
    ASSERT_TRUE(row.isValid());
    menu = rightClickRow(table, row);
    size = menuItem(menu, "showBackupSetFolderSize:");
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(size->isEnabled());
    size->trigger();
    menu->close();
    sheet = visibleMenuSheet("Folder Size");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->text().contains("300")) << sheet->text().toStdString();
    EXPECT_TRUE(shell.unhandledActions().isEmpty()) << shell.unhandledActions().join(' ').toStdString();
}

// The places after the open panel answered with the folder.
QStringList addThroughThePanel(ProgramShell& shell, const QString& folder) {
    // Clicks the real button, then answers the panel by emitting its signal. This skips the checks
    // the dialog makes on a choice, so even a missing folder reaches the application. The function
    // returns a value, so it can't use ASSERT macros; it records the failure and returns an empty
    // list.
    auto* add = shell.main().findChild<QPushButton*>("BrowseAndSelectFiles");
    EXPECT_NE(add, nullptr);
    if (!add)
        return {};
    QTest::mouseClick(add, Qt::LeftButton);
    QFileDialog* panel = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (panel = shell.main().findChild<QFileDialog*>("AddFolderPanel")) && panel->isVisible();
        },
        10000));
    if (!panel)
        return {};
    Shots::grab(*panel, "app-add-folder-panel");
    // As the panel answers a chosen folder.
    emit panel->fileSelected(folder);
    panel->close();
    // Lets queued work from the answer and the close run before the places are read.
    QCoreApplication::processEvents();
    return qobject_cast<LocalFilesTableModel*>(shell.main().localFilesTable()->model())->files();
}

TEST_F(ViewMenus, AddFolderListsTheChosenFolderOnceAndRefusesWhatCannotBeListed) {
    const QString extra = shell.root.path() + "/Projects";
    ASSERT_TRUE(QDir().mkpath(extra));
    QStringList places = addThroughThePanel(shell, extra);
    EXPECT_EQ(places.count(extra), 1);
    Shots::grab(shell.main(), "app-main-folder-added");
    places = addThroughThePanel(shell, extra);
    EXPECT_EQ(places.count(extra), 1) << "a folder is listed once";

    // A link to "/" is listed as the folder it leads to.
    const QString link = shell.root.path() + "/ToRoot";
    ASSERT_TRUE(QFile::link("/", link));
    places = addThroughThePanel(shell, link);
    EXPECT_FALSE(places.contains(link));
    // Exactly one "/" is expected, whether or not the places held it before the link was added.
    EXPECT_EQ(places.count("/"), 1);

    // "Volume" is never created, which makes it the missing folder. "Locked" exists, but loses all
    // its permissions below and gets 0700 back after the loop.
    const struct {
        const char* name;
        QString folder;
        const char* refusal;
    } refused[] = {{"gone, as an unmounted volume", shell.root.path() + "/Volume", "cannot be found"},
                   {"unreadable", shell.root.path() + "/Locked", "cannot be read"}};
    ASSERT_TRUE(QDir().mkpath(shell.root.path() + "/Locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(shell.root.path() + "/Locked").constData(), 0), 0);
    for (const auto& c : refused) {
        if (QString(c.name) == "unreadable" && QFileInfo(c.folder).isReadable())
            continue; // the superuser reads every folder
        places = addThroughThePanel(shell, c.folder);
        EXPECT_FALSE(places.contains(c.folder)) << c.name;
        QMessageBox* alert = visibleMenuSheet("Add Folder");
        ASSERT_NE(alert, nullptr) << c.name;
        EXPECT_TRUE(alert->text().contains(c.refusal)) << c.name << " " << alert->text().toStdString();
        // Closes the sheet so that the next case can't find it and read the wrong refusal.
        alert->defaultButton()->click();
    }
    ::chmod(QFile::encodeName(shell.root.path() + "/Locked").constData(), 0700);
}

} // namespace
