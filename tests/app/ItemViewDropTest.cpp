/*
 * Sends hand-made Qt drag events to tree widgets and checks what the drop operation passes to a
 * recording set of services. The drop tests each build a DropView, which joins a tree, a drop
 * target and an operation, and feed it mime data through drop(); the outcome is read from the
 * recorder or from the operation's restore state. The last test goes the other way, from selected
 * rows to mime data and back through DraggedPaths. The application object has to exist before a
 * widget does, so appTestApp() opens each test.
 */
#include "AppTestApp.h"
#include "DraggedPaths.h"
#include "DropOperation.h"
#include "ItemViewDragSource.h"
#include "ItemViewDropTarget.h"
#include "RecordingDropServices.h"
#include "TempRoot.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Target = DropOperation::Target;

// The path sits in column 0 under Qt::UserRole, apart from the title, so a test can tell which of
// the two was used. The tree owns the item.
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
    // The point is in viewport coordinates, which suits drop(), as that sends its events to the
    // viewport.
    QPoint rowCentre(int row) { return tree.visualItemRect(tree.topLevelItem(row)).center(); }
    // A drag passing over the view, then, when it was accepted, its drop.
    bool drop(const QMimeData& data, const QPoint& at) {
        // A refused enter event ends the drag, as it would for a real one, so no drop event
        // follows and the result is false.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &drop);
        return drop.isAccepted();
    }
    // Declared before the tree, and so destroyed after it: the operation given to the tree's
    // target is still alive while the tree is torn down.
    DropOperation operation;
    QTreeWidget tree;
};

// The caller owns the result and must keep it until the drop is over, since the drag events only
// point at it.
QMimeData* uriList(const QByteArray& list) {
    auto* data = new QMimeData;
    data->setData(DraggedPaths::kUriListType, list);
    return data;
}

TEST(ItemViewDropTarget, FilesFromTheFileManagerDroppedOnTheAccountsTreeAreBackedUpByTheirExactNames) {
    appTestApp();
    TempRoot root;
    // Each name changes when it is written as a URI: a space, a # that would otherwise start a
    // fragment, and letters outside ASCII. "#1" travels as %231 and has to come back as "#1".
    const QStringList names{"a b.txt", "#1", QString::fromUtf8("\xC3\xA9t\xC3\xA9")};
    // A uri-list line that starts with # is a comment and must yield no path.
    QByteArray list = "# from the file manager\r\n";
    QStringList expected;
    for (const QString& name : names) {
        QFile(root.path(name)).open(QIODevice::WriteOnly);
        expected << root.path(name);
        list += QUrl::fromLocalFile(root.path(name)).toEncoded() + "\r\n";
    }
    // None of these lines may add to the expected paths: a name with a line feed in it, an address
    // that is no local file, and an empty line.
    list += QUrl::fromLocalFile(root.path("line\nfeed")).toEncoded() + "\r\nhttp://host.example/x\r\n\r\n";
    RecordingDropServices services;
    DropView view(Target::RemoteTree, services);
    const std::unique_ptr<QMimeData> data(uriList(list));
    EXPECT_TRUE(view.drop(*data, QPoint(10, 10)));
    EXPECT_EQ(services.backedUp, expected);
    // The trace spells the line feed as a backslash and an n, which is what the doubled backslash
    // matches.
    EXPECT_EQ(services.traces.filter("line\\nfeed").size(), 1) << "the left-out name is said";
}

TEST(ItemViewDropTarget, TheLocalTreeRefusesAnythingButTheAccountsItems) {
    appTestApp();
    RecordingDropServices services;
    DropView view(Target::LocalTree, services);
    const std::unique_ptr<QMimeData> local(
        DraggedPaths::mimeDataForNodes(DraggedPaths::Source::LocalTree, {"/x"}));
    EXPECT_FALSE(view.drop(*local, QPoint(10, 10)));
    const std::unique_ptr<QMimeData> files(uriList("file:///tmp\r\n"));
    EXPECT_FALSE(view.drop(*files, QPoint(10, 10)));
    // A false from drop() does not show that nothing was started, so the recorder is checked as
    // well.
    EXPECT_TRUE(services.calls.isEmpty());
}

TEST(ItemViewDropTarget, ADropWhileAJobRunsIsRefusedAsTheDragPasses) {
    appTestApp();
    RecordingDropServices services;
    // The first test shows this tree accepting local files, so the running job is what makes the
    // difference here.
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
    QDir().mkpath(root.path("Docs"));
    QFile(root.path("Docs/a.txt")).open(QIODevice::WriteOnly);
    RecordingDropServices services;
    DropView view(Target::LocalTree, services);
    itemFor(view.tree, "Docs", root.path("Docs"));
    itemFor(view.tree, "a.txt", root.path("Docs/a.txt"));
    // /Music/x.mp3 lies inside /Music, so restoring the folder already covers it and the selection
    // is expected to shrink to /Music alone.
    const std::unique_ptr<QMimeData> remote(
        DraggedPaths::mimeDataForNodes(DraggedPaths::Source::RemoteTree, {"/Music", "/Music/x.mp3"}));
    // Row 0 is the folder itself and row 1 is Docs/a.txt, whose folder is Docs, so both rows lead
    // to the same path.
    const struct {
        int row;
        QString folder;
    } cases[] = {{0, root.path("Docs")}, {1, root.path("Docs")}};
    for (const auto& each : cases) {
        EXPECT_TRUE(view.drop(*remote, view.rowCentre(each.row)));
        EXPECT_TRUE(view.operation.isRestoreScheduled());
        EXPECT_EQ(view.operation.restoreFilePath(), each.folder) << "row " << each.row;
        EXPECT_EQ(view.operation.restoreSelectedFiles(), QStringList({"/Music"}));
    }
}

TEST(ItemViewDragSource, ADragOfSelectedRowsCarriesTheirPathsAndSide) {
    appTestApp();
    QTreeWidget tree;
    auto* source = new ItemViewDragSource(&tree, DraggedPaths::Source::RemoteTree);
    itemFor(tree, "Docs", "/Docs")->setSelected(true);
    itemFor(tree, "Music", "/Music");
    // Rows one and three are selected around an unselected one, so a drag that took the whole
    // range would fail.
    itemFor(tree, "Photos", "/Photos")->setSelected(true);
    const std::unique_ptr<QMimeData> data(source->mimeDataForSelection());
    ASSERT_TRUE(data);
    const DraggedPaths::Drop drop = DraggedPaths::fromMimeData(*data);
    EXPECT_EQ(drop.source, DraggedPaths::Source::RemoteTree);
    EXPECT_EQ(drop.paths, QStringList({"/Docs", "/Photos"}));
    tree.clearSelection();
    // With no selection the source returns null, so there is no mime data to free.
    EXPECT_FALSE(source->mimeDataForSelection());
}

} // namespace
