// The restore set beside the remote tree's check boxes: clicks keep it up to date, and the rebuild
// before a restore follows the boxes exactly.
#include "RestoreSetModel.h"

#include "BrowserEntries.h"
#include "RemoteTreeModel.h"
#include "ShellWorld.h"
#include "TempRoot.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pairs a restore set with a real tree, so that a click's effect on the boxes and on the set is
// checked together.
class RestoreSet : public ::testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        tester = std::make_unique<QAbstractItemModelTester>(
            &tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
        tree.setRootListing(learntListing("/", {"/Docs", "top.txt", "/BackUp_nightly.1"}));
        // Parents are listed before their children, since a listing for a folder the tree does not
        // hold is dropped.
        tree.setChildrenOfPath("/Docs", learntListing("/Docs", {"a.txt", "b.txt", "c.txt", "/Sub"}));
        tree.setChildrenOfPath("/Docs/Sub", learntListing("/Docs/Sub", {"deep.txt"}));
        tree.setChildrenOfPath("/BackUp_nightly.1", learntListing("/BackUp_nightly.1", {"/DESK_MAC"}));
    }

    QModelIndex rowAt(const QString& path) const { return tree.indexOfNode(tree.nodeAtPath(path)); }
    // Goes through the set's click and not the tree's setData, so the box and the restore set
    // change together.
    void tick(const QString& path) { set.click(rowAt(path), Qt::Checked); }
    void untick(const QString& path) { set.click(rowAt(path), Qt::Unchecked); }

    // Sorting both sides keeps the order of the set out of the comparison.
    static QStringList sorted(QStringList paths) {
        paths.sort();
        return paths;
    }

    TempRoot root;
    RemoteTreeModel tree;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Holds a pointer to the tree, so it is declared after it and destroyed before it.
    RestoreSetModel set{&tree};
};

TEST_F(RestoreSet, ClicksAndTheRebuildGiveTheTickedPaths) {
    // Ticking all four children of Docs names Docs itself. With b.txt unticked, Docs is mixed and
    // its ticked children are named instead. deep.txt is all that Sub holds, so ticking it names
    // Sub, but not Docs, whose other children are unticked.
    const struct {
        const char* name;
        QStringList ticked;
        QStringList unticked;
        QStringList rebuilt;
    } cases[] = {
        {"a ticked folder stands for all of it", {"/Docs"}, {}, {"/Docs"}},
        {"every child ticked leaves the folder",
         {"/Docs/a.txt", "/Docs/b.txt", "/Docs/c.txt", "/Docs/Sub"},
         {},
         {"/Docs"}},
        {"a folder ticked then one file unticked gives the other children",
         {"/Docs"},
         {"/Docs/b.txt"},
         {"/Docs/Sub", "/Docs/a.txt", "/Docs/c.txt"}},
        {"a deep file alone", {"/Docs/Sub/deep.txt"}, {}, {"/Docs/Sub"}},
        {"a top file and a file of a folder", {"top.txt", "/Docs/a.txt"}, {}, {"/Docs/a.txt", "/top.txt"}},
        {"unticked again is empty", {"/Docs"}, {"/Docs"}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share one tree and one set. Unticking the top rows clears everything below
        // them, so no tick leaks into the next case.
        for (const QString path : {"/Docs", "/top.txt", "/BackUp_nightly.1"})
            untick(path);
        for (QString path : test.ticked)
            tick(path.startsWith('/') ? path : "/" + path);
        for (const QString& path : test.unticked)
            untick(path);
        EXPECT_EQ(sorted(set.fetchItemsSelectedForRestore()), sorted(test.rebuilt));
    }
}

TEST_F(RestoreSet, ClicksAloneCanLeaveTheFolderThatTheRebuildTakesApart) {
    tick("/Docs");
    EXPECT_EQ(set.restoreSet(), QStringList{"/Docs"});
    untick("/Docs/b.txt");
    // A click only promises that the unticked path is not in the set. The exact list, without
    // Docs, is worked out by the rebuild that follows.
    EXPECT_FALSE(set.restoreSet().contains("/Docs/b.txt"));
    EXPECT_EQ(sorted(set.fetchItemsSelectedForRestore()),
              (QStringList{"/Docs/Sub", "/Docs/a.txt", "/Docs/c.txt"}));
}

// A computer's folder holds one folder at each level down to the user's documents, as a backup of
// one folder stores it: what the user ticked there is what the restore names, though each folder
// above shows ticked because its only child is.
TEST_F(RestoreSet, TheRebuildNamesTheRowsTheUserTickedNotTheFoldersAboveThem) {
    // Replaces the fixture's tree with a chain of only children, vm, home, alice, docs, which
    // branches only inside docs.
    tree.setRootListing(learntListing("/", {"/vm", "top.txt"}));
    tree.setChildrenOfPath("/vm", learntListing("/vm", {"/home"}));
    tree.setChildrenOfPath("/vm/home", learntListing("/vm/home", {"/alice"}));
    tree.setChildrenOfPath("/vm/home/alice", learntListing("/vm/home/alice", {"/docs"}));
    tree.setChildrenOfPath("/vm/home/alice/docs",
                           learntListing("/vm/home/alice/docs", {"a.txt", "b.txt", "/Letters"}));
    tree.setChildrenOfPath("/vm/home/alice/docs/Letters",
                           learntListing("/vm/home/alice/docs/Letters", {"one.txt", "two.txt"}));
    const QString docs = "/vm/home/alice/docs";
    // A later tick higher up takes over from the one below: docs, then /vm/home, gives /vm/home.
    // Unticking a row inside makes each folder above it mixed, so the rebuild goes down to ticked
    // rows: without two.txt, Letters gives way to one.txt, beside a.txt and b.txt.
    const struct {
        const char* name;
        QStringList ticked;
        QStringList unticked;
        QStringList rebuilt;
    } cases[] = {
        {"a deep folder alone", {docs}, {}, {docs}},
        {"the computer's folder itself", {"/vm"}, {}, {"/vm"}},
        {"a deep folder, then a folder above it", {docs, "/vm/home"}, {}, {"/vm/home"}},
        {"a folder above, then a row inside unticked",
         {"/vm/home"},
         {docs + "/a.txt"},
         {docs + "/Letters", docs + "/b.txt"}},
        {"a deep folder with one row unticked",
         {docs},
         {docs + "/Letters/two.txt"},
         {docs + "/Letters/one.txt", docs + "/a.txt", docs + "/b.txt"}},
        {"a deep folder and a top file", {docs, "/top.txt"}, {}, {docs, "/top.txt"}},
        {"a folder never opened, its folder's only child",
         {"/vm/home/alice/docs/Letters"},
         {},
         {"/vm/home/alice/docs/Letters"}},
        {"ticked and unticked again", {docs}, {docs}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        untick("/vm");
        untick("/top.txt");
        for (const QString& path : test.ticked)
            tick(path);
        for (const QString& path : test.unticked)
            untick(path);
        EXPECT_EQ(sorted(set.fetchItemsSelectedForRestore()), sorted(test.rebuilt));
    }
    untick("/vm");
    tick(docs);
    // Ticking docs leaves the same boxes as ticking /vm, yet the rebuild names docs in one case
    // and /vm in the other. The boxes alone cannot tell them apart, so the clicked row has to be
    // remembered.
    EXPECT_EQ(rowAt("/vm").data(Qt::CheckStateRole).toInt(), Qt::Checked)
        << "the tree shows the folder above ticked, as all it holds is";
}

TEST_F(RestoreSet, TheSnapshotRootIsReplacedByItsChildren) {
    tick("/BackUp_nightly.1");
    tick("/top.txt");
    // The rebuild must come first here: the snapshot roots are then picked out of the set it
    // leaves behind, without top.txt.
    set.fetchItemsSelectedForRestore();
    EXPECT_EQ(set.snapshotRootEntries(), QStringList{"/BackUp_nightly.1"});
    // The child names come from the caller and not from the tree, which never listed STUDIO_MAC.
    // Each bare name is joined to its root, so DESK_MAC becomes /BackUp_nightly.1/DESK_MAC.
    set.replaceSnapshotRoots({{"/BackUp_nightly.1", {"DESK_MAC", "STUDIO_MAC"}}});
    EXPECT_EQ(sorted(set.restoreSet()),
              (QStringList{"/BackUp_nightly.1/DESK_MAC", "/BackUp_nightly.1/STUDIO_MAC", "/top.txt"}));
    EXPECT_TRUE(set.snapshotRootEntries().isEmpty());
}

// With no children given for it, the root must stay in the set; dropping it would lose what the
// user ticked.
TEST_F(RestoreSet, ASnapshotRootWithNoKnownChildStaysAsItIs) {
    tree.setRootListing(learntListing("/", {"/BackUp_nightly.2"}));
    tick("/BackUp_nightly.2");
    set.fetchItemsSelectedForRestore();
    set.replaceSnapshotRoots({});
    EXPECT_EQ(set.restoreSet(), QStringList{"/BackUp_nightly.2"});
}

} // namespace
