/*
 * Sends hand-made drag and drop events to item views and checks what the drop operation makes of
 * them. The mime data carries either a file manager's URI list or the app's own paths with the
 * side they came from. dropOn plays the drag, and the drop target attached to the view passes an
 * accepted drop to the DropOperation. That reports to RecordingDropServices, whose lists the tests
 * read, or schedules a restore that is read from the operation itself. The last test takes the
 * other end and checks the data a drag starts with.
 */
#include "AppTestApp.h"
#include "BackupSet.h"
#include "BackupSetTableModel.h"
#include "DraggedPaths.h"
#include "DropOperation.h"
#include "ItemViewDragSource.h"
#include "ItemViewDropTarget.h"
#include "LocalFilesTableModel.h"
#include "MainWindow.h"
#include "QuietBackupSetServices.h"
#include "RecordingDropServices.h"
#include "TSTableView.h"
#include "TempRoot.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Target = DropOperation::Target;

// The path goes into Qt::UserRole of column 0, apart from the title shown. Giving the tree as
// parent appends the item as a top-level row, so rows are numbered in the order of these calls.
QTreeWidgetItem* itemFor(QTreeWidget& tree, const QString& title, const QString& path) {
    auto* item = new QTreeWidgetItem(&tree, QStringList{title});
    item->setData(0, Qt::UserRole, path);
    return item;
}

// A tree of the main window with its drop target, shown so that its rows have places.
struct DropView {
    DropView(Target target, RecordingDropServices& services) : operation(services) {
        tree.resize(300, 200);
        new ItemViewDropTarget(&tree, target, operation);
        tree.show();
    }
    // The rectangle is in viewport coordinates, the same ones the drop events use. It is empty for
    // a row that isn't laid out, which is why the constructor shows the tree.
    QPoint rowCentre(int row) { return tree.visualItemRect(tree.topLevelItem(row)).center(); }
    bool drop(const QMimeData& data, const QPoint& at);
    // Declared before the tree because members are destroyed in reverse order: the tree goes
    // first, while the operation handed to its drop target still exists.
    DropOperation operation;
    QTreeWidget tree;
};

// A drag passing over a view, then, when it was accepted, its drop.
bool dropOn(QAbstractItemView& view, const QMimeData& data, const QPoint& at) {
    // Item views take drags on their viewport, so the events go there and not to the view.
    // sendEvent returns after delivery, so acceptance can be read at once.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    // Qt delivers no drop to a widget that refused the drag. Stopping here keeps to that, and a
    // false result can therefore mean a refusal at either step.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

bool DropView::drop(const QMimeData& data, const QPoint& at) {
    return dropOn(tree, data, at);
}

// The caller owns the result; the tests put it into a unique_ptr.
QMimeData* uriList(const QByteArray& list) {
    auto* data = new QMimeData;
    data->setData(DraggedPaths::kUriListType, list);
    return data;
}

TEST(ItemViewDropTarget, FilesFromTheFileManagerDroppedOnTheAccountsTreeAreBackedUpByTheirExactNames) {
    appTestApp();
    TempRoot root;
    const QStringList names{"a b.txt", "#1", QString::fromUtf8("\xC3\xA9t\xC3\xA9")};
    // A line starting with # is a comment in a URI list, and lines end with CR LF. The file named
    // #1 is told apart from a comment because its line starts with file: and its # is encoded as
    // %23.
    QByteArray list = "# from the file manager\r\n";
    QStringList expected;
    for (const QString& name : names) {
        QFile(root.path(name)).open(QIODevice::WriteOnly);
        expected << root.path(name);
        list += QUrl::fromLocalFile(root.path(name)).toEncoded() + "\r\n";
    }
    // Three lines that must add nothing to the expected paths: a name holding a line feed, a URL
    // that isn't a local file, and an empty line.
    list += QUrl::fromLocalFile(root.path("line\nfeed")).toEncoded() + "\r\nhttp://host.example/x\r\n\r\n";
    RecordingDropServices services;
    DropView view(Target::RemoteTree, services);
    const std::unique_ptr<QMimeData> data(uriList(list));
    EXPECT_TRUE(view.drop(*data, QPoint(10, 10)));
    EXPECT_EQ(services.backedUp, expected);
    // The trace holds a backslash and an n in place of the real line feed, so the name stays on
    // one line.
    EXPECT_EQ(services.traces.filter("line\\nfeed").size(), 1) << "the left-out name is said";
}

TEST(ItemViewDropTarget, TheLocalTreeRefusesAnythingButTheAccountsItems) {
    appTestApp();
    RecordingDropServices services;
    DropView view(Target::LocalTree, services);
    // The app's own format is refused here for its side: it names the local tree as source, and
    // this view is the local tree.
    const std::unique_ptr<QMimeData> local(
        DraggedPaths::mimeDataForNodes(DraggedPaths::Source::LocalTree, {"/x"}));
    EXPECT_FALSE(view.drop(*local, QPoint(10, 10)));
    const std::unique_ptr<QMimeData> files(uriList("file:///tmp\r\n"));
    EXPECT_FALSE(view.drop(*files, QPoint(10, 10)));
    EXPECT_TRUE(services.calls.isEmpty());
}

TEST(ItemViewDropTarget, ADropWhileAJobRunsIsRefusedAsTheDragPasses) {
    appTestApp();
    RecordingDropServices services;
    // The accounts tree takes URI lists when no job runs, as the first test shows, so the refusal
    // below comes from this flag.
    services.jobRunning = true;
    DropView view(Target::RemoteTree, services);
    const std::unique_ptr<QMimeData> data(uriList("file:///tmp\r\n"));
    EXPECT_FALSE(view.drop(*data, QPoint(10, 10)));
    EXPECT_TRUE(services.calls.isEmpty());
}

// The account's items dropped on a local folder restore into it; on a file, into its folder.
TEST(ItemViewDropTarget, RemoteItemsDroppedOnTheLocalTreeRestoreIntoTheFolderUnderThem) {
    appTestApp();
    TempRoot root;
    // The items hold just a title and a path, so the disk has to supply a real folder and a real
    // file for the two rows.
    QDir().mkpath(root.path("Docs"));
    QFile(root.path("Docs/a.txt")).open(QIODevice::WriteOnly);
    RecordingDropServices services;
    DropView view(Target::LocalTree, services);
    itemFor(view.tree, "Docs", root.path("Docs"));
    itemFor(view.tree, "a.txt", root.path("Docs/a.txt"));
    const std::unique_ptr<QMimeData> remote(
        DraggedPaths::mimeDataForNodes(DraggedPaths::Source::RemoteTree, {"/Music", "/Music/x.mp3"}));
    const struct {
        int row;
        QString folder;
    } cases[] = {{0, root.path("Docs")}, {1, root.path("Docs")}};
    for (const auto& each : cases) {
        EXPECT_TRUE(view.drop(*remote, view.rowCentre(each.row)));
        EXPECT_TRUE(view.operation.isRestoreScheduled());
        EXPECT_EQ(view.operation.restoreFilePath(), each.folder) << "row " << each.row;
        // /Music/x.mp3 lies inside /Music, which is dragged too, so the folder alone stands for
        // both.
        EXPECT_EQ(view.operation.restoreSelectedFiles(), QStringList({"/Music"}));
    }
}

// The account's items dropped on a row of the main window's local files table restore into that
// row's folder; dropped beside the rows of the table or of the local tree, into the table's selected
// row. Local items are refused there.
TEST(ItemViewDropTarget, TheMainWindowsLocalFilesTableRestoresIntoTheRowUnderTheDropOrTheSelectedOne) {
    appTestApp();
    TempRoot root;
    QDir().mkpath(root.path("Music"));
    QDir().mkpath(root.path("Pictures"));
    QFile(root.path("notes.txt")).open(QIODevice::WriteOnly);
    LocalFilesTableModel files;
    // The order gives the row numbers used below: 0 is Music, 1 is Pictures, 2 is notes.txt.
    files.setFiles({root.path("Music"), root.path("Pictures"), root.path("notes.txt")}, {});
    ShellFlags flags;
    QuietBackupSetServices setServices;
    BackupSet set(setServices, flags);
    BackupSetTableModel backupSet(set);
    RecordingDropServices services;
    DropOperation operation(services);
    // Declared after the models and the operation, so it is destroyed before them and doesn't
    // outlive what it was given.
    MainWindow window;
    window.showTables(backupSet, files);
    window.attachDrops(operation);
    window.resize(1100, 700);
    window.show();
    TSTableView& table = *window.localFilesTable();
    // Measured at each call, not when the lambda is made, so the rectangles come from the window
    // as shown.
    const auto rowCentre = [&](int row) { return table.visualRect(files.index(row, 1)).center(); };
    // Four pixels above the viewport's bottom. The assertion below makes sure that no row reaches
    // that far, or the case would test a row instead of the empty space.
    const QPoint besideTheRows(10, table.viewport()->height() - 4);
    ASSERT_FALSE(table.indexAt(besideTheRows).isValid());
    // Row 1 is selected but is not dropped on in any case, so Pictures as the result can only come
    // from the selection.
    table.selectionModel()->select(files.index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto* localTree = window.findChild<QTreeView*>(QStringLiteral("LocalOutline"));
    ASSERT_TRUE(localTree);

    const std::unique_ptr<QMimeData> remote(
        DraggedPaths::mimeDataForNodes(DraggedPaths::Source::RemoteTree, {"/Music", "/Music/x.mp3"}));
    // Music is a folder and takes the restore itself; notes.txt is a file, so its parent, the
    // root, does. The last two points miss the rows, and even the one in the local tree falls back
    // to the table's selection.
    const struct {
        QAbstractItemView* view;
        QPoint at;
        QString folder;
    } cases[] = {{&table, rowCentre(0), root.path("Music")},
                 {&table, rowCentre(2), root.path()},
                 {&table, besideTheRows, root.path("Pictures")},
                 {localTree, QPoint(10, localTree->viewport()->height() - 4), root.path("Pictures")}};
    for (const auto& each : cases) {
        EXPECT_TRUE(dropOn(*each.view, *remote, each.at)) << each.folder.toStdString();
        EXPECT_TRUE(operation.isRestoreScheduled());
        EXPECT_EQ(operation.restoreFilePath(), each.folder);
        EXPECT_EQ(operation.restoreSelectedFiles(), QStringList({"/Music"}));
    }
    // The accepted drops above may have left calls, so the refused one is checked against this
    // copy and not against an empty list.
    const QStringList callsBefore = services.calls;
    const std::unique_ptr<QMimeData> local(
        DraggedPaths::mimeDataForNodes(DraggedPaths::Source::LocalTree, {root.path("notes.txt")}));
    EXPECT_FALSE(dropOn(table, *local, rowCentre(0)));
    EXPECT_EQ(services.calls, callsBefore);
}

TEST(ItemViewDragSource, ADragOfSelectedRowsCarriesTheirPathsAndSide) {
    appTestApp();
    QTreeWidget tree;
    auto* source = new ItemViewDragSource(&tree, DraggedPaths::Source::RemoteTree);
    // The two selected rows have an unselected one between them, so a range from first to last
    // would wrongly include /Music.
    itemFor(tree, "Docs", "/Docs")->setSelected(true);
    itemFor(tree, "Music", "/Music");
    itemFor(tree, "Photos", "/Photos")->setSelected(true);
    const std::unique_ptr<QMimeData> data(source->mimeDataForSelection());
    ASSERT_TRUE(data);
    // Reading the data back with the function for drops checks that both ends agree on the format.
    const DraggedPaths::Drop drop = DraggedPaths::fromMimeData(*data);
    EXPECT_EQ(drop.source, DraggedPaths::Source::RemoteTree);
    EXPECT_EQ(drop.paths, QStringList({"/Docs", "/Photos"}));
    // With nothing selected there is no data at all, a null pointer and not an empty list.
    tree.clearSelection();
    EXPECT_FALSE(source->mimeDataForSelection());
}

} // namespace
