/*
 * Drives the local folder tree as a view would and checks the rows, boxes, colours and signals
 * that result. Showing a place or fetching a row's children only starts a listing, so
 * waitForListings comes before the rows are looked up. A tick passes through setData into the
 * set's selected paths, and the check states are read back from the set. The last test uses no
 * outline and asks the listing function directly, with a mount table given as text.
 */
#include "LocalOutlineModel.h"
#include "BackupSetDisk.h"
#include "Extention.h"
#include "HostPaths.h"
#include "ShellWorld.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class LocalOutline : public ::testing::Test {
protected:
    void SetUp() override { appCoreTestApp(); }

    // Looks the row up again at each call, because showPlace rebuilds the tree and an index kept
    // from before would be stale.
    QModelIndex row(const char* relative) const { return outline.indexOfPath(disk.path(relative)); }
    QVariant check(const char* relative) const { return row(relative).data(Qt::CheckStateRole); }
    QStringList names(const QModelIndex& parent) const {
        QStringList all;
        for (int i = 0; i < outline.rowCount(parent); ++i)
            all << outline.index(i, 0, parent).data().toString();
        return all;
    }

    // The order of these members matters: the set takes a path from the disk, the outline refers
    // to the set and the tester watches the outline. They are destroyed in reverse, so none
    // outlives what it uses. The tester aborts the run when the model breaks Qt's item model
    // rules, which makes every test of this fixture a check of them too.
    Disk disk;
    BackupSetModel set{LocalTreeRules(false, QString(), {}), {disk.path("media")}};
    LocalOutlineModel outline{set};
    QAbstractItemModelTester tester{&outline, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The view only forwards a click; the set, the boxes and the colours all follow the set's rules.
TEST_F(LocalOutline, ExpandCheckAndRefreshGoThroughTheSet) {
    set.load({}, {});
    outline.showPlace(disk.path());
    outline.waitForListings();
    EXPECT_EQ(names({}), (QStringList{"a", "f", "media"}));
    outline.fetchMore(row("f"));
    outline.waitForListings();
    EXPECT_EQ(names(row("f")), (QStringList{"x", "y", "z"}));

    QSignalSpy edited(&outline, &LocalOutlineModel::backupSetEdited);
    ASSERT_TRUE(outline.setData(row("f"), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(edited.size(), 1);
    // Ticking a folder stores the folder alone; x, y and z take their state from it, as the box of
    // f/y shows.
    EXPECT_EQ(set.selectedFilePaths(), QStringList{disk.path("f")});
    EXPECT_EQ(check("f/y"), Qt::Checked);
    ASSERT_TRUE(outline.setData(row("f/x"), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(check("f"), Qt::PartiallyChecked);
    EXPECT_EQ(check("f/x"), Qt::Unchecked);

    // An exclusion changes the colour of a row and not its box: f/y is still checked at the end of
    // the test.
    outline.setExclusions({{disk.path("f/y"), true}});
    EXPECT_EQ(row("f/y").data(Qt::ForegroundRole).value<QColor>(), Extention::lightRedColor());
    EXPECT_FALSE(row("f/z").data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(row("f/z").siblingAtColumn(LocalOutlineModel::kSizeColumn).data().toString(), "5 bytes");
    EXPECT_EQ(row("f").siblingAtColumn(LocalOutlineModel::kSizeColumn).data().toString(), "");

    // A refresh builds the tree again; the states come back from the check list.
    outline.showPlace(disk.path());
    outline.waitForListings();
    // The children of f have not been fetched by the test again at this point; its partial state
    // comes from the set, not from counting the boxes below it.
    EXPECT_EQ(check("f"), Qt::PartiallyChecked);
    outline.fetchMore(row("f"));
    outline.waitForListings();
    EXPECT_EQ(check("f/x"), Qt::Unchecked);
    EXPECT_EQ(check("f/y"), Qt::Checked);
}

// A rebuilt tree opens again the rows that were open, and only those, once they are listed.
TEST_F(LocalOutline, ARebuiltTreeOpensTheRowsThatWereOpen) {
    struct Case {
        const char* name;
        bool closedAgain;
    };
    for (const Case c : {Case{"open", false}, Case{"opened and closed", true}}) {
        set.load({}, {});
        outline.showPlace(disk.path());
        outline.waitForListings();
        outline.fetchMore(row("f"));
        outline.waitForListings();
        // No view is attached, so the test itself reports the row as opened or closed.
        outline.setExpanded(row("f"), true);
        if (c.closedAgain)
            outline.setExpanded(row("f"), false);
        // The spy starts just before the rebuild, so it counts only the requests that the rebuild
        // makes.
        QSignalSpy reopened(&outline, &LocalOutlineModel::expandRequested);
        outline.showPlace(disk.path());
        outline.waitForListings();
        EXPECT_EQ(reopened.size(), c.closedAgain ? 0 : 1) << c.name;
        // The children are listed again in both cases without a new fetchMore; only the request to
        // expand depends on the row having been open.
        EXPECT_EQ(names(row("f")), (QStringList{"x", "y", "z"})) << c.name;
    }
}

TEST_F(LocalOutline, ATickedTimeMachineFolderAsksForTheNotice) {
    QDir().mkpath(disk.path("media/v/Backups.backupdb/host"));
    set.load({}, {});
    outline.showPlace(disk.path("media/v/Backups.backupdb"));
    outline.waitForListings();
    QSignalSpy notice(&outline, &LocalOutlineModel::timeMachineNoticeDue);
    outline.setData(row("media/v/Backups.backupdb/host"), Qt::Checked, Qt::CheckStateRole);
    outline.setData(row("media/v/Backups.backupdb/host"), Qt::Unchecked, Qt::CheckStateRole);
    // Two edits but one notice: the tick brings it and the untick does not.
    EXPECT_EQ(notice.size(), 1);
}

// Reading the kernel's and the run-time's file systems would hang the outline: the machine's
// top folder never lists them, nor a virtual file system mounted elsewhere.
TEST(LocalTreeListing, TheTopFolderNeverShowsTheSystemsPseudoFileSystems) {
    TempRoot root;
    const QString top = HostPaths::underRoot("/");
    for (const char* folder :
         {"proc/1", "sys/kernel", "dev/null", "run/user", "home/alice", "mnt/virt/x", "mnt/disk"})
        QDir().mkpath(top + "/" + folder);
    // A line in the kernel's mountinfo format: the fifth field is the mount point and the type
    // follows the dash. It marks mnt/virt as sysfs, so the folder must be hidden for its type,
    // whatever its name.
    const QString mounts = QString("36 25 0:4 / %1 rw - sysfs sysfs rw\n").arg(top + "/mnt/virt");
    const LocalTreeRules rules(false, mounts, {});
    QStringList names;
    for (const TreeNode::Ptr& child : BackupSetModel::listing(top, rules))
        names << child->nodePath().mid(top.size());
    for (const char* hidden : {"/proc", "/sys", "/dev", "/run"})
        EXPECT_FALSE(names.contains(hidden)) << hidden;
    EXPECT_TRUE(names.contains("/home"));
    // A folder that merely contains a virtual mount is still shown; only the mount point drops
    // out, one level down.
    EXPECT_TRUE(names.contains("/mnt"));
    names.clear();
    for (const TreeNode::Ptr& child : BackupSetModel::listing(top + "/mnt", rules))
        names << child->nodePath().mid(top.size());
    EXPECT_EQ(names, QStringList{"/mnt/disk"});
}

} // namespace
