/*
 * Checks how backup trees are ordered, built and filtered, for local folders as well as remote
 * listings. Remote listings are made with learntListing, sorted by the comparators or turned into
 * rows by RemoteRows, and the names that come out are compared with an expected order. Local
 * folders are created on disk and read through LocalTreeRules, which decides from a folder, a
 * name, a full path and a mount table what is left out. The remaining tests cover the node classes
 * themselves: parent links, removal, the cover of a selection and the combined state of grouped
 * items.
 */
#include "BrowserEntries.h"
#include "HostPaths.h"
#include "LocalTreeRules.h"
#include "RemoteRows.h"
#include "SimpleNodeData.h"
#include "SimpleTreeNode.h"
#include "SourceListNode.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TempRoot.h"
#include "TreeComparators.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Makes a listing entry by hand from a full path; size and date are fixed because the test using
// it looks only at the order of the names.
QVariantMap entry(const QString& name) {
    return {{"filePath", name}, {"fileSize", "1"}, {"fileModificationDate", "d"}};
}

// Reduces a listing to its names in the order given, so that a sorted result can be compared in
// one step and a failure prints readable names.
QStringList namesOf(const QVariantList& entries) {
    QStringList names;
    for (const QVariant& value : entries)
        names << value.toMap().value("filePath").toString();
    return names;
}

using EntryComparator = std::function<int(const QVariantMap&, const QVariantMap&, const QString&)>;

// Each case makes a listing, sorts it with its own comparator and compares the names. The leading
// slash only marks a folder in the input: "/A" comes back as "A", ahead of the files "a" and "b".
TEST(TreeComparators, RemoteEntriesPutFoldersFirstThenTheNames) {
    struct Case {
        const char* name;
        EntryComparator comparator;
        QString context;
        QStringList names; // "/x" is a folder
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"remote: folder first, names regardless of case",
         sortRemoteFilesAndFolder,
         "",
         {"b", "/A", "a"},
         {"A", "a", "b"}},
        {"remote in a folder asks the table under that folder",
         sortRemoteFilesAndFolder,
         "/p",
         {"b", "/A", "a"},
         {"A", "a", "b"}},
        {"remote: names equal but for case keep their order",
         sortRemoteFilesAndFolder,
         "/q",
         {"b", "B", "a"},
         {"a", "b", "B"}},
        {"files and folders: the files by case",
         sortFilesAndFolder,
         "",
         {"b", "B", "/Z", "a"},
         {"Z", "B", "a", "b"}},
        {"snapshot objects by name alone",
         sortSnapshotObjects,
         "",
         {"BackUp_nightly.2", "/a", "BackUp_nightly.1"},
         {"BackUp_nightly.1", "BackUp_nightly.2", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty context stands for the top level: the listing is made for "/", while the
        // comparator below still receives the empty string.
        const QVariantList entries = learntListing(c.context.isEmpty() ? "/" : c.context, c.names);
        const QVariantList sorted = sortedUsingFunction(
            entries,
            [&c](const QVariant& a, const QVariant& b, const QString& context) {
                return c.comparator(a.toMap(), b.toMap(), context);
            },
            c.context);
        EXPECT_EQ(namesOf(sorted), c.expected);
        // target() gives null when the stored callable has another type, and functions of the same
        // signature share one type, so the address is compared as well. Only the cases of
        // sortRemoteFilesAndFolder go on to check that sortedRemoteEntries gives the same order.
        const auto* function = c.comparator.target<decltype(&sortRemoteFilesAndFolder)>();
        if (function && *function == &sortRemoteFilesAndFolder) {
            EXPECT_EQ(namesOf(sortedRemoteEntries(entries, c.context)), c.expected);
        }
    }
}

TEST(TreeComparators, SearchHitsAreFullPaths) {
    // Whether a remote path is a folder is looked up by its full path, so the states are set
    // before sorting. "/s/b.txt" is given none and still sorts among the files, after "/s/Zed".
    TSUtility::setRemoteDirectoryState("directory", "/s/Zed");
    TSUtility::setRemoteDirectoryState("not directory", "/s/a.txt");
    const QVariantList hits{entry("/s/b.txt"), entry("/s/a.txt"), entry("/s/Zed")};
    const QVariantList sorted =
        sortedUsingFunction(hits, [](const QVariant& a, const QVariant& b, const QString&) {
            return sortSearchedFiles(a.toMap(), b.toMap());
        });
    EXPECT_EQ(namesOf(sorted), (QStringList{"/s/Zed", "/s/a.txt", "/s/b.txt"}));
}

// The comparator receives bare names and the folder as context, which it needs to find them on
// disk. In the second case both "missing" and "Beta" are absent, the folder made being "beta", so
// they sort by name ahead of the existing file "Alpha.txt".
TEST(TreeComparators, LocalNamesPutWhatIsNoFolderLast) {
    TempRoot root;
    const QString folder = root.path("local");
    QDir().mkpath(folder + "/beta");
    QFile(folder + "/Alpha.txt").open(QIODevice::WriteOnly);
    QFile(folder + "/gamma.txt").open(QIODevice::WriteOnly);
    struct Case {
        QStringList names;
        QStringList expected;
    };
    // A name that does not exist sorts with the folders: only an existing non-folder is a leaf.
    const std::vector<Case> cases{
        {{"gamma.txt", "beta", "Alpha.txt"}, {"beta", "Alpha.txt", "gamma.txt"}},
        {{"missing", "Alpha.txt", "Beta"}, {"Beta", "missing", "Alpha.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sortedUsingFunction(c.names, sortLocalFilesAndFolder, folder), c.expected);
    // This comparator goes by case, so the capital "B" comes before "a".
    EXPECT_EQ(sortedUsingFunction(QStringList{"b", "B", "a"}, sortFiles, "/p"), (QStringList{"B", "a", "b"}));
}

// R holds A and B; A holds A1 and A2; A1 holds X.
struct SmallTree {
    // All nodes exist before the first insert, since the inserts copy the pointers. They share the
    // name "n", so the tests tell them apart by identity alone.
    SmallTree() {
        for (auto* node : {&R, &A, &B, &A1, &A2, &X})
            *node = std::make_shared<SimpleTreeNode>(SimpleNodeData::groupDataWithName("n"));
        R->insertChildren({A, B}, 0);
        A->insertChildren({A1, A2}, 0);
        A1->insertChild(X, 0);
    }
    // The tree's own pointers keep a node alive after it is taken out of its parent, so a test can
    // still examine it; a test that wants a node destroyed has to reset its pointer here too.
    TreeNode::Ptr R, A, B, A1, A2, X;
};

TEST(TreeNode, RemovingANodeThatIsNoChildChangesNothing) {
    SmallTree tree;
    const auto stranger = std::make_shared<TreeNode>();
    // Four ways of not being a child of R: a node from outside, a grandchild, R itself and null.
    // The grandchild matters most, since a removal that searched deeper would take A1 out of A.
    for (const TreeNode* notAChild :
         {stranger.get(), tree.A1.get(), tree.R.get(), static_cast<TreeNode*>(nullptr)}) {
        tree.R->removeChild(notAChild);
        EXPECT_EQ(tree.R->children(), (QList<TreeNode::Ptr>{tree.A, tree.B}));
        EXPECT_EQ(tree.A->children(), (QList<TreeNode::Ptr>{tree.A1, tree.A2}));
        EXPECT_EQ(tree.A1->nodeParent(), tree.A.get());
        EXPECT_EQ(tree.A->nodeParent(), tree.R.get());
    }
}

TEST(TreeNode, ARemovedNodeThatLivesOnHasNoParent) {
    SmallTree tree;
    // Only the link between R and A is cut: X still finds A through A1, but no longer reaches R.
    tree.A->removeFromParent();
    EXPECT_EQ(tree.R->children(), QList<TreeNode::Ptr>{tree.B});
    EXPECT_EQ(tree.A->nodeParent(), nullptr);
    EXPECT_FALSE(tree.X->isDescendantOfNode(tree.R.get()));
    EXPECT_TRUE(tree.X->isDescendantOfNode(tree.A.get()));

    // A child that outlives its parent is not left pointing at it.
    TreeNode::Ptr orphan = tree.X;
    // A holds a reference to A1 in its children, so A1 has to leave A before reset() can let go of
    // it. X lives on through the test's pointers and must then report no parent instead of a
    // dangling one.
    tree.A1->removeFromParent();
    tree.A1.reset();
    tree.A.reset();
    EXPECT_EQ(orphan->nodeParent(), nullptr);
}

// A node is dropped when one of its ancestors is also in the list, wherever either stands. In {X,
// A1, A}, X lies under A1 and A1 under A, so A alone remains. Nodes that are kept stay in the
// order given, and a repeated node is kept once.
TEST(TreeNode, MinimumNodeCoverKeepsTheTopmostNodesOnce) {
    SmallTree t;
    struct Case {
        const char* name;
        QList<TreeNode::Ptr> nodes;
        QList<TreeNode::Ptr> cover;
    };
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"a grandchild before its grandparent", {t.X, t.A}, {t.A}},
        {"a grandparent before its grandchild", {t.A, t.X}, {t.A}},
        {"the middle one found later", {t.X, t.A1, t.A}, {t.A}},
        {"siblings stay", {t.A1, t.A2}, {t.A1, t.A2}},
        {"unrelated branches stay", {t.B, t.X}, {t.B, t.X}},
        {"a node given twice", {t.A2, t.A2}, {t.A2}},
        {"the root covers all", {t.X, t.B, t.R, t.A2}, {t.R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TreeNode::minimumNodeCoverFromNodesInArray(c.nodes), c.cover);
    }
}

TEST(TreeNode, SortsByNameAllTheWayDown) {
    auto node = [](const QString& name) {
        return std::make_shared<TreeNode>(SimpleNodeData::groupDataWithName(name));
    };
    const auto root = node("r");
    const auto b = node("b");
    const auto a = node("a");
    const auto big = node("B");
    root->insertChildren({b, a, big}, 0);
    // The second level is inserted in the wrong order, so finding "y" first under b proves that
    // the sort went below the root's own children.
    b->insertChildren({node("z"), node("y")}, 0);
    root->recursiveSortChildren();
    EXPECT_EQ(root->children(), (QList<TreeNode::Ptr>{big, a, b}));
    // The unchecked cast holds because the lambda above gives each node a SimpleNodeData.
    EXPECT_EQ(static_cast<SimpleNodeData*>(b->firstChild()->nodeData().get())->name(), "y");
}

// An item's state is 1 for on, 0 for off and -1 for mixed. The table follows one rule: all
// selected means no item is 0, all deselected means no item is 1, and mixed means that neither
// holds. So {1, -1} is all selected, while {1} and {0} in two groups are mixed. With no items both
// of the first two are true, as nothing speaks against them.
TEST(SourceListNode, StatesOfTheItemsOfEveryGroup) {
    struct Case {
        const char* name;
        QList<QList<int>> groups; // the items' states, group by group
        bool allSelected, allDeselected, mixed;
    };
    const std::vector<Case> cases{
        {"every item mixed is both all selected and all deselected", {{-1, -1}, {-1}}, true, true, false},
        {"one on and one off is mixed", {{1}, {0}}, false, false, true},
        {"all on", {{1, 1}, {1}}, true, false, false},
        {"all off", {{0}, {0, 0}}, false, true, false},
        {"on and mixed", {{1, -1}}, true, false, false},
        {"off and mixed", {{-1}, {0}}, false, true, false},
        {"no items", {{}, {}}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceListNode root;
        int g = 0;
        for (const QList<int>& states : c.groups) {
            const QString groupName = QString("group %1").arg(g++);
            // The root takes ownership of the group; the pointer returned is only borrowed to fill
            // it.
            SourceListNode* group =
                root.addChild(std::make_unique<SourceListNode>(groupName, groupName, true));
            int i = 0;
            for (const int state : states)
                group->addChild(
                    std::make_unique<SourceListNode>(QString("item %1").arg(i++), groupName, false, state));
        }
        EXPECT_EQ(root.isAllSelected(), c.allSelected);
        EXPECT_EQ(root.isAllDeselected(), c.allDeselected);
        EXPECT_EQ(root.isMixedState(), c.mixed);
    }
}

TEST(SourceListNode, ChildrenAreUniqueByNameAndOutOfRangeChangesNothing) {
    SourceListNode group("g", "g", true);
    ASSERT_NE(group.addChild(std::make_unique<SourceListNode>("/a", "g", false, 1)), nullptr);
    // The second "/a" is refused with null and does not overwrite the first, whose state stays 1.
    EXPECT_EQ(group.addChild(std::make_unique<SourceListNode>("/a", "g", false, 0)), nullptr);
    ASSERT_EQ(group.countOfChildren(), 1);
    EXPECT_EQ(group.childAtIndex(0)->state(), 1);

    // With one child only index 0 is valid, so 1 lies just past the end and -1 before the start.
    // All three calls must leave "/a" alone.
    group.replaceObjectInChildrenAtIndex(1, std::make_unique<SourceListNode>("/x"));
    group.removeObjectFromChildrenAtIndex(-1);
    group.removeObjectFromChildrenAtIndex(1);
    ASSERT_EQ(group.countOfChildren(), 1);
    EXPECT_EQ(group.childAtIndex(0)->name(), "/a");
    // A range reaching past the end is cut to the children there are: five asked for, one
    // returned.
    EXPECT_EQ(group.getChildren(0, 5).size(), 1);

    SourceListNode root;
    root.addChild(std::make_unique<SourceListNode>("one", "G", true))
        ->addChild(std::make_unique<SourceListNode>("x"));
    root.addChild(std::make_unique<SourceListNode>("two", "G", true))
        ->addChild(std::make_unique<SourceListNode>("x"));
    // Two separate nodes carry the group name "G", and the removal has to reach "x" in both, hence
    // the sum of zero.
    root.removeChildInGroup("G", "x");
    EXPECT_EQ(root.childAtIndex(0)->countOfChildren() + root.childAtIndex(1)->countOfChildren(), 0);
    EXPECT_EQ(root.countOfChildrenInGroup("none"), 0);
}

TEST(LocalTree, SystemAndVirtualEntriesAreLeftOut) {
    TempRoot root;
    const QString proc = HostPaths::underRoot("/proc");
    // In this format the fifth field is the mount point and the first word after the dash is the
    // file system type. The proc and sysfs mounts are left out wherever they lie, while the ext4
    // and tmpfs ones stay in the tree.
    const QString mountInfo = "22 1 0:21 / /media/procfs rw - proc proc rw\n"
                              "23 1 0:22 / /home/u/sys rw - sysfs sysfs rw\n"
                              "24 1 8:1 / /home/u/disk rw - ext4 /dev/sda1 rw\n"
                              "25 1 0:30 / /home/u/tmp rw - tmpfs tmpfs rw\n";
    const QStringList configured{HostPaths::underRoot("/boot")};
    struct Case {
        QString folder, name, fullPath;
        bool hiddenShown;
        bool leftOut;
    };
    // Two kinds of exclusion are mixed here. Virtual mounts and names such as "/dev", "/.vol",
    // "/Volumes" and "Backups.backupdb" are left out even with hidden files shown; "/usr", the
    // configured "/boot" and dot names come back once they are shown. Place counts as well: "/dev"
    // goes, but "/x/dev" stays.
    const std::vector<Case> cases{
        {"/", "dev", "/dev", true, true},
        {"/", ".vol", "/.vol", true, true},
        {"/x", "dev", "/x/dev", true, false},
        {HostPaths::underRoot("/"), "proc", proc, true, true},
        {"/media", "procfs", "/media/procfs", true, true},
        {"/home/u", "sys", "/home/u/sys", true, true},
        {"/home/u", "disk", "/home/u/disk", false, false},
        {"/home/u", "tmp", "/home/u/tmp", false, false},
        {"/", "Volumes", "/Volumes", true, true},
        {"/home/u", "Backups.backupdb", "/home/u/Backups.backupdb", true, true},
        {"/", "usr", "/usr", false, true},
        {"/", "usr", "/usr", true, false},
        {"/", "boot", HostPaths::underRoot("/boot"), false, true},
        {"/", "boot", HostPaths::underRoot("/boot"), true, false},
        {"/home/u", ".profile", "/home/u/.profile", false, true},
        {"/home/u", ".profile", "/home/u/.profile", true, false},
        {"/home/u", "Documents", "/home/u/Documents", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.fullPath + (c.hiddenShown ? " with hidden files" : "")).toStdString());
        EXPECT_EQ(
            LocalTreeRules(c.hiddenShown, mountInfo, configured).leavesOut(c.folder, c.name, c.fullPath),
            c.leftOut);
    }
}

TEST(LocalTree, TheConfigurationNamesTheLinuxSystemRoots) {
    TempRoot root;
    // Splitting at the colons makes contains() compare whole entries, so a longer path that merely
    // begins with "/mnt" would not count as "/mnt".
    const QStringList roots = TSLocalizedString("LocalTreeSystemItems").split(':');
    for (const char* linuxRoot : {"/boot", "/lib", "/opt", "/srv"})
        EXPECT_TRUE(roots.contains(linuxRoot)) << linuxRoot;
    for (const char* place : {"/media", "/mnt", "/home"})
        EXPECT_FALSE(roots.contains(place)) << place;
}

TEST(LocalTree, OneLevelOfAFolder) {
    TempRoot root;
    const QString folder = root.path("home");
    for (const char* sub : {"Documents", ".config", "Backups.backupdb", "virtual", "zeta"})
        QDir().mkpath(folder + "/" + sub);
    for (const char* file : {"b.txt", "A.txt", ".hidden"})
        QFile(folder + "/" + file).open(QIODevice::WriteOnly);
    // The folder "virtual" is an ordinary directory on disk; only this line declares it a proc
    // mount. The rules work from the text handed in, so the test needs no real mount.
    const QString mountInfo = "22 1 0:21 / " + folder + "/virtual rw - proc proc rw\n";
    struct Case {
        bool hiddenShown;
        QStringList names;
    };
    // With hidden files shown a hidden folder is listed too, so that it can be chosen or left out.
    const std::vector<Case> cases{
        {false, {"Documents", "zeta", "A.txt", "b.txt"}},
        {true, {".config", "Documents", "zeta", ".hidden", "A.txt", "b.txt"}},
    };
    for (const Case& c : cases) {
        // "virtual" and "Backups.backupdb" are missing from both expected lists, since showing
        // hidden files does not bring them back. Folders come before files in each list, and a dot
        // sorts ahead of the letters.
        const auto tree = SimpleTreeNode::treeFromPath(folder, LocalTreeRules(c.hiddenShown, mountInfo, {}));
        EXPECT_EQ(tree->nodePath(), folder);
        EXPECT_TRUE(tree->simpleNodeData()->isGroup());
        QStringList names;
        for (const TreeNode::Ptr& child : tree->children()) {
            names << child->simpleNodeData()->name();
            EXPECT_EQ(child->nodePath(), folder + "/" + child->simpleNodeData()->name());
            EXPECT_EQ(child->nodeParent(), tree.get());
            EXPECT_EQ(child->simpleNodeData()->isLeaf(), QFileInfo(child->nodePath()).isFile());
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST(RemoteTree, TheRootPutsSnapshotsAndComputersFirstAndSkipsWhatIsNoName) {
    TempRoot root;
    // Eleven names go in and six rows come out: the empty name, ".", "..", the one with a slash
    // and the one with a null character cannot be file names. The last is joined from pieces
    // because a null inside a plain literal would end the string early.
    const QVariantList entries =
        learntListing("/", {"notes.txt", "/Zeta", "/Office_MAC", "/BackUp_nightly.2_u", "/BackUp_nightly.1_u",
                            "", ".", "..", "a/b", QString("x") + QChar(0) + "y", "/Alpha"});
    const auto tree = SimpleTreeNode::treeFromRemotePath("/", entries);
    QStringList names;
    for (const TreeNode::Ptr& child : tree->children()) {
        names << child->simpleNodeData()->name();
        EXPECT_EQ(child->nodePath(), "/" + child->simpleNodeData()->name());
        EXPECT_EQ(child->fileSize(), "2048");
    }
    // Four ranks follow one another, each sorted by name: snapshots, the computer's folder, other
    // folders, files. That is why "Office_MAC" stands ahead of "Alpha".
    EXPECT_EQ(names, (QStringList{"BackUp_nightly.1_u", "BackUp_nightly.2_u", "Office_MAC", "Alpha", "Zeta",
                                  "notes.txt"}));
    // The root's path is empty rather than "/", though its children's paths begin with a single
    // slash.
    EXPECT_TRUE(tree->nodePath().isEmpty());
    EXPECT_EQ(tree->nodeParent(), nullptr);
    // Index 3 is "Alpha", the first row after the two snapshots and the computer's folder.
    EXPECT_TRUE(tree->childAtIndex(3)->simpleNodeData()->isGroup());
    EXPECT_TRUE(tree->lastChild()->simpleNodeData()->isLeaf());

    const QString trace = tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    // One line is expected for each of the five names skipped. The offending characters are
    // written percent-encoded, so a null shows as %00 and a slash inside a name as %2F.
    EXPECT_EQ(trace.count("A listed name that is no file name was left out"), 5) << trace.toStdString();
    EXPECT_TRUE(trace.contains("\"x%00y\"")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("\"a%2Fb\"")) << trace.toStdString();
}

// The rows of a listing come in the comparator's order however their names are written: the
// quick keys of plain-letter names must order as the full comparison of any names does.
TEST(RemoteTree, RowsFollowTheComparatorsOrderForEveryKindOfName) {
    const QStringList names{"b",      "B",      "a",      "_under",   "[bracket", "Zeta",     "zeta",
                            "~tilde", "Éclair", "eclair", "ä",        "Ab",       "aB",       "a b",
                            "A",      "ß",      "ss",     "/Zfolder", "/afolder", "/Éfolder", "10",
                            "9",      "Ω",      "ω",      "z\u00e9",  "ze"};
    // The same names are tried in an ordinary folder and in one below a snapshot, as the parent
    // can change how rows are ranked.
    for (const QString& parent : {QString("/order"), QString("/BackUp_nightly.1_u/order")}) {
        SCOPED_TRACE(parent.toStdString());
        const QVariantList entries = learntListing(parent, names);
        // The expected order is not written out but taken from the sorted listing, so this test
        // checks that the two ways agree, not which order is right.
        QStringList expected = namesOf(sortedRemoteEntries(entries, parent));
        QStringList rows;
        for (const TreeNode::Ptr& row : RemoteRows::ofFolder(parent, entries)) {
            rows << row->simpleNodeData()->name();
            EXPECT_EQ(row->nodePath(), parent + "/" + row->simpleNodeData()->name());
        }
        EXPECT_EQ(rows, expected);
    }
}

// A long listing comes in many parts, each sorted on the thread that read it, and is merged by
// several threads at once: the rows come in the order one stable sort of the whole listing gives,
// names that compare the same (repeated, or equal but for their case) in the server's order.
TEST(RemoteTree, ALongListingInManyPartsMergesIntoTheOrderOfOneSort) {
    const QString parent = "/merge";
    QStringList names;
    // The number repeats every 2500 steps, so many names occur more than once: i = 1 and i = 2501
    // both give "doc 1". The other remainders scatter folders and accented names among them.
    for (int i = 0; i < 40000; ++i)
        names << QString(i % 9 == 0 ? "/" : "") + (i % 2 ? "doc " : "Doc ") + QString::number(i % 2500) +
                     (i % 13 == 0 ? QString::fromUtf8(" é") : QString());
    QVariantList entries = learntListing(parent, names);
    // The size tells the entries of one name apart: it is their place in the server's order.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The map is a copy, so it has to be written back into the list after the change.
        QVariantMap entry = entries.at(i).toMap();
        entry["fileSize"] = QString::number(i);
        entries[i] = entry;
    }
    QStringList expected;
    for (const QVariant& entry : sortedRemoteEntries(entries, parent))
        expected << entry.toMap().value("filePath").toString() + " #" +
                        entry.toMap().value("fileSize").toString();

    RemoteRows rows(parent);
    // 40000 entries in steps of 777 make 52 parts, the last with only 373, as mid() stops at the
    // end of the list. Equal names such as those of i = 1 and i = 2501 fall into different parts,
    // so their order depends on the merge.
    for (qsizetype at = 0; at < entries.size(); at += 777)
        rows.add(entries.mid(at, 777));
    QStringList merged;
    for (const TreeNode::Ptr& row : rows.take())
        merged << row->simpleNodeData()->name() + " #" + row->fileSize();
    EXPECT_EQ(merged, expected);
}

// Inside a snapshot the computers' folders come first, but only where one is listed.
TEST(RemoteTree, InsideASnapshotTheComputersFoldersComeFirst) {
    // In the first case "Home_MAC" moves from last place to first. Under "/plain" the same kind of
    // name has no rank of its own, and "Office_MAC" follows "b" like any folder. The third case
    // lists no computer, and no row may be made up for one.
    const struct {
        QString parent;
        QStringList names;
        QStringList expected;
    } cases[] = {
        {"/BackUp_nightly.2_u",
         {"/b", "/Office_MAC", "a.txt", "/Home_MAC"},
         {"Home_MAC", "Office_MAC", "b", "a.txt"}},
        {"/plain", {"/b", "/Office_MAC", "a.txt"}, {"b", "Office_MAC", "a.txt"}},
        {"/BackUp_nightly.3_u", {"/b", "a.txt", "/A"}, {"A", "b", "a.txt"}},
    };
    for (const auto& c : cases) {
        QStringList rows;
        for (const TreeNode::Ptr& row : RemoteRows::ofFolder(c.parent, learntListing(c.parent, c.names)))
            rows << row->simpleNodeData()->name();
        EXPECT_EQ(rows, c.expected) << c.parent.toStdString();
    }
}

} // namespace
