/*
 * Feeds hand-made listings to the remote tree model, with no server involved, and checks the rows,
 * boxes, pictures and column texts that come back. A root listing goes in directly, while a
 * folder's listing goes through the event loop; the tests then look rows up by path, because
 * listings replace nodes. An item-model tester watches the same model all the while and may ask
 * for children itself, so requests are counted by path. The menu tests need no tree: they build
 * the context menu from account flags and the set of built actions and compare titles, tags and
 * enabled states.
 */
#include "RemoteTreeModel.h"
#include "BrowserEntries.h"
#include "MenuState.h"
#include "RemoteMenuModel.h"
#include "ShellWorld.h"
#include "SimpleNodeData.h"
#include "TSUtility.h"
#include "TempRoot.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

class RemoteTreeListing : public ::testing::Test {
protected:
    // The tester is attached while the model is still empty, so it checks the first root listing
    // as well as the later changes.
    void SetUp() override {
        appCoreTestApp();
        // In fatal mode a broken index or a wrongly announced change ends the test program at
        // once, rather than failing one expectation.
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Gives the direct children in model order, so comparing with a list checks the sorting too.
    // The default invalid parent stands for the top level.
    QStringList rows(const QModelIndex& parent = {}) const {
        QStringList names;
        for (int row = 0; row < model.rowCount(parent); ++row)
            names << model.index(row, RemoteTreeModel::NameColumn, parent).data().toString();
        return names;
    }
    // Looks the row up afresh on each call. An index kept from before a refresh or a new root
    // listing would point at a node that has been replaced.
    QModelIndex rowAt(const QString& path) const { return model.indexOfNode(model.nodeAtPath(path)); }
    QVariant checkOf(const QString& path) const { return rowAt(path).data(Qt::CheckStateRole); }
    // Delivers a folder's listing as the jobs do: a queued call, run when the loop turns.
    void deliver(const QString& path, const QVariantList& entries, bool refresh = false) {
        // The arguments are captured by value because the call runs later, from the event loop, as
        // it would for a finished job.
        QMetaObject::invokeMethod(
            &model, [this, path, entries, refresh] { model.setChildrenOfPath(path, entries, refresh); },
            Qt::QueuedConnection);
        // Runs the queued call before returning, so a test can read the new rows on its next line.
        QCoreApplication::processEvents();
    }

    TempRoot root;
    RemoteTreeModel model;
    // Declared after the model so that it is destroyed first, while the model it watches still
    // exists.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(RemoteTreeListing, ListExpandRefreshAndRelist) {
    // The spy must be in place before the first listing: the tester may ask for children as soon
    // as rows appear.
    QSignalSpy wanted(&model, &RemoteTreeModel::childrenWanted);
    // A leading slash makes an entry a folder, a bare name makes it a file. The entries are given
    // out of order on purpose.
    model.setRootListing(learntListing("/", {"/Docs", "a.txt", "/BackUp_nightly.1_u"}));
    EXPECT_EQ(rows(), (QStringList{"BackUp_nightly.1_u", "Docs", "a.txt"}));

    // Expanding a folder without children asks for its listing, once (the tester expands too).
    const QModelIndex docs = rowAt("/Docs");
    model.fetchMore(docs);
    model.fetchMore(docs);
    QStringList asked;
    for (const QList<QVariant>& signal : wanted)
        asked << signal.at(0).toString();
    // Counts one path rather than all signals, since the tester may have asked for the snapshot
    // folder as well.
    EXPECT_EQ(asked.count("/Docs"), 1);
    EXPECT_FALSE(asked.contains("/a.txt"));
    // Docs has no children yet, but its request is outstanding. Reporting more to fetch here would
    // make a view ask again and again.
    EXPECT_FALSE(model.canFetchMore(docs));

    deliver("/Docs", learntListing("/Docs", {"z.txt", "/Sub", "B.txt"}));
    // Folders come before files, and each group is sorted by name: z.txt, Sub, B.txt becomes Sub,
    // B.txt, z.txt.
    EXPECT_EQ(rows(rowAt("/Docs")), (QStringList{"Sub", "B.txt", "z.txt"}));
    // Row 1 is the file B.txt and row 0 the folder Sub, whose size cell stays empty.
    EXPECT_EQ(model.index(1, RemoteTreeModel::SizeColumn, rowAt("/Docs")).data().toString(),
              TSUtility::formatedFileSizeForOutlineView(2048));
    EXPECT_EQ(model.index(0, RemoteTreeModel::SizeColumn, rowAt("/Docs")).data().toString(), "");

    // A second listing of a folder that has children changes nothing unless it is a refresh.
    deliver("/Docs", learntListing("/Docs", {"new.txt"}));
    EXPECT_EQ(rows(rowAt("/Docs")), (QStringList{"Sub", "B.txt", "z.txt"}));
    // With the refresh flag the old children are replaced, not merged: B.txt and z.txt go, new.txt
    // comes.
    deliver("/Docs", learntListing("/Docs", {"new.txt", "/Sub"}), true);
    EXPECT_EQ(rows(rowAt("/Docs")), (QStringList{"Sub", "new.txt"}));

    deliver("/Docs/Sub", learntListing("/Docs/Sub", {"deep.txt"}));
    EXPECT_EQ(rows(rowAt("/Docs/Sub")), QStringList{"deep.txt"});

    // A whole new listing of the root (a refresh, a snapshot switch) replaces every row.
    model.setRootListing(learntListing("/", {"/Docs", "/BackUp_nightly.1_u", "/BackUp_nightly.2_u"}));
    EXPECT_EQ(rows(), (QStringList{"BackUp_nightly.1_u", "BackUp_nightly.2_u", "Docs"}));
    // The new root listing names Docs again, but as a new node without children, so nothing below
    // the old one can be found.
    EXPECT_EQ(model.nodeAtPath("/Docs/Sub"), nullptr);
    EXPECT_EQ(model.rowCount(rowAt("/Docs")), 0);
    // The new tree's folder is asked for again.
    model.fetchMore(rowAt("/Docs"));
    asked.clear();
    for (const QList<QVariant>& signal : wanted)
        asked << signal.at(0).toString();
    // The spy has kept its signals since the start, so the total is one request from the first
    // tree plus one from the new tree. The refresh in between added none.
    EXPECT_EQ(asked.count("/Docs"), 2);
}

// A job can finish after its folder has left the tree; its result must not attach itself to
// whatever rows are there now.
TEST_F(RemoteTreeListing, AListingForAFolderThatIsGoneIsDropped) {
    model.setRootListing(learntListing("/", {"/Docs"}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    deliver("/Docs", learntListing("/Docs", {"/Old"}));
    model.setRootListing(learntListing("/", {"/Other"}));
    // The paths cover a vanished folder, its vanished child, a path that was never there, and the
    // root, which takes its rows through setRootListing and not through this call.
    for (const QString path : {"/Docs", "/Docs/Old", "/Nowhere", "/"})
        deliver(path, learntListing(path, {"x.txt"}));
    // The one insertion is the first delivery to Docs. The root listings reset the model instead,
    // and the four late deliveries insert nothing.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(rows(), QStringList{"Other"});
    EXPECT_EQ(model.rowCount(rowAt("/Other")), 0);
}

TEST_F(RemoteTreeListing, CheckBoxesFollowTheirFolderAndMakeItsParentMixed) {
    model.setRootListing(learntListing("/", {"/Docs", "a.txt"}));
    deliver("/Docs", learntListing("/Docs", {"one.txt", "two.txt", "/Sub"}));
    deliver("/Docs/Sub", learntListing("/Docs/Sub", {"deep.txt"}));
    EXPECT_EQ(checkOf("/Docs"), Qt::Unchecked);

    // Ticking a folder goes down through all its listed descendants, two levels here, and leaves
    // its sibling a.txt alone.
    ASSERT_TRUE(model.setData(rowAt("/Docs"), Qt::Checked, Qt::CheckStateRole));
    for (const char* path : {"/Docs", "/Docs/one.txt", "/Docs/Sub", "/Docs/Sub/deep.txt"})
        EXPECT_EQ(checkOf(path), Qt::Checked) << path;
    EXPECT_EQ(checkOf("/a.txt"), Qt::Unchecked);

    ASSERT_TRUE(model.setData(rowAt("/Docs/Sub/deep.txt"), Qt::Unchecked, Qt::CheckStateRole));
    // deep.txt is all that Sub holds, so Sub becomes plainly unticked. Docs still has one.txt and
    // two.txt ticked beside it, so Docs becomes mixed.
    EXPECT_EQ(checkOf("/Docs/Sub"), Qt::Unchecked);
    EXPECT_EQ(checkOf("/Docs"), Qt::PartiallyChecked);
    // The node stores the mixed state as -1, while the check-state role reports
    // Qt::PartiallyChecked.
    EXPECT_EQ(model.nodeAtPath("/Docs")->simpleNodeData()->isChecked(), -1);

    // A click on a mixed box checks it.
    ASSERT_TRUE(model.setData(rowAt("/Docs"), Qt::PartiallyChecked, Qt::CheckStateRole));
    EXPECT_EQ(checkOf("/Docs/Sub/deep.txt"), Qt::Checked);

    // Children listed into a checked folder come checked.
    model.setRootListing(learntListing("/", {"/Docs"}));
    // The folder is ticked while it has no children, so the row that arrives next can only take
    // its state from the folder.
    ASSERT_TRUE(model.setData(rowAt("/Docs"), Qt::Checked, Qt::CheckStateRole));
    deliver("/Docs", learntListing("/Docs", {"late.txt"}));
    EXPECT_EQ(checkOf("/Docs/late.txt"), Qt::Checked);
}

// The Refresh of a folder rebuilds it from its new listing and opens again what was open under
// it, one listing at a time as the controller runs them; the rows that come back keep their boxes.
TEST_F(RemoteTreeListing, ARefreshedFolderOpensWhatWasOpenAgainAndKeepsItsBoxes) {
    QStringList asked;
    QStringList opened;
    // Both handlers run directly inside the model's emit, so the model has to cope with
    // setExpanded being called in the middle of its own work.
    QObject::connect(&model, &RemoteTreeModel::childrenWanted, &model,
                     [&](const QString& path) { asked << path; });
    // As the view does: it opens the row and says so.
    QObject::connect(&model, &RemoteTreeModel::expandRequested, &model, [&](const QModelIndex& row) {
        // Keeps the path, because the row's index does not outlive the next refresh.
        opened << model.nodeOf(row)->nodePath();
        model.setExpanded(row, true);
    });
    model.setRootListing(learntListing("/", {"/Docs", "a.txt"}));
    deliver("/Docs", learntListing("/Docs", {"/Sub", "/Other", "x.txt"}));
    deliver("/Docs/Sub", learntListing("/Docs/Sub", {"/Deep", "s.txt", "t.txt"}));
    deliver("/Docs/Sub/Deep", learntListing("/Docs/Sub/Deep", {"d.txt"}));
    deliver("/Docs/Other", learntListing("/Docs/Other", {"o.txt"}));
    for (const char* path : {"/Docs", "/Docs/Sub", "/Docs/Sub/Deep", "/Docs/Other"})
        model.setExpanded(rowAt(path), true);
    // Other has been open and closed again, so the refresh must go by the latest state and not by
    // having been open once.
    model.setExpanded(rowAt("/Docs/Other"), false);
    ASSERT_TRUE(model.setData(rowAt("/Docs/Sub/s.txt"), Qt::Checked, Qt::CheckStateRole));
    // d.txt is Deep's only child, so Deep becomes ticked. Sub then holds Deep and s.txt ticked and
    // t.txt unticked, which makes it mixed.
    ASSERT_TRUE(model.setData(rowAt("/Docs/Sub/Deep/d.txt"), Qt::Checked, Qt::CheckStateRole));
    // Forgets the requests made while the tree was being set up, so the counts below start from
    // the refresh.
    asked.clear();

    deliver("/Docs", learntListing("/Docs", {"/Sub", "/Other", "x.txt", "new.txt"}), true);
    EXPECT_EQ(rows(rowAt("/Docs")), (QStringList{"Other", "Sub", "new.txt", "x.txt"}));
    // Only Docs can open now. Sub is back as a row but without children, so it waits for its own
    // listing, which the model asks for by itself.
    EXPECT_EQ(opened, QStringList{"/Docs"});
    EXPECT_EQ(asked.count("/Docs/Sub"), 1);
    // The tester may or may not have asked for Other already, so either state passes. What must
    // not happen is that the folder counts as listed without having been asked for.
    EXPECT_TRUE(asked.contains("/Docs/Other") || model.canFetchMore(rowAt("/Docs/Other")))
        << "a folder listed before the refresh may be listed again";
    // Sub has no children from which to work out a mixed box, so this state must have been carried
    // over the refresh.
    EXPECT_EQ(checkOf("/Docs/Sub"), Qt::PartiallyChecked);
    EXPECT_EQ(checkOf("/Docs/x.txt"), Qt::Unchecked);

    // Another listing takes the place of the reopening one; the reopening goes on after it.
    model.childrenNotListed("/Docs/Sub");
    // The failed request for Sub is not repeated at once. When Other's listing arrives the model
    // asks for Sub again, which brings its count to 2.
    deliver("/Docs/Other", learntListing("/Docs/Other", {"o.txt"}));
    EXPECT_EQ(asked.count("/Docs/Sub"), 2);
    // The repeated request is outstanding again, so a view must not add a third.
    EXPECT_FALSE(model.canFetchMore(rowAt("/Docs/Sub")));

    deliver("/Docs/Sub", learntListing("/Docs/Sub", {"/Deep", "s.txt", "t.txt"}));
    EXPECT_EQ(opened, (QStringList{"/Docs", "/Docs/Sub"}));
    EXPECT_EQ(asked.count("/Docs/Sub/Deep"), 1) << "the open row below is listed once its folder is";
    // Sub's mixed box says nothing about its single rows: s.txt and t.txt each get back the state
    // they had before.
    EXPECT_EQ(checkOf("/Docs/Sub/s.txt"), Qt::Checked);
    EXPECT_EQ(checkOf("/Docs/Sub/t.txt"), Qt::Unchecked);
    EXPECT_EQ(checkOf("/Docs/Sub/Deep"), Qt::Checked);

    deliver("/Docs/Sub/Deep", learntListing("/Docs/Sub/Deep", {"d.txt", "e.txt"}));
    EXPECT_EQ(opened, (QStringList{"/Docs", "/Docs/Sub", "/Docs/Sub/Deep"}));
    EXPECT_EQ(checkOf("/Docs/Sub/Deep/d.txt"), Qt::Checked);
    EXPECT_EQ(checkOf("/Docs/Sub/Deep/e.txt"), Qt::Checked) << "a new row takes its folder's box";
    EXPECT_FALSE(opened.contains("/Docs/Other")) << "a row closed before the refresh stays closed";

    // A click while a row waits to open again outranks what the refresh remembered below it.
    opened.clear();
    // Sub is refreshed while Deep is ticked and open, so d.txt is remembered as ticked when Deep
    // returns empty.
    deliver("/Docs/Sub", learntListing("/Docs/Sub", {"/Deep", "s.txt"}), true);
    EXPECT_EQ(opened, QStringList{"/Docs/Sub"});
    ASSERT_TRUE(model.setData(rowAt("/Docs/Sub/Deep"), Qt::Unchecked, Qt::CheckStateRole));
    deliver("/Docs/Sub/Deep", learntListing("/Docs/Sub/Deep", {"d.txt"}));
    EXPECT_EQ(opened, (QStringList{"/Docs/Sub", "/Docs/Sub/Deep"}));
    // Deep was unticked before its listing came, so d.txt follows that click and not its
    // remembered tick. Its neighbour s.txt, outside Deep, keeps its own.
    EXPECT_EQ(checkOf("/Docs/Sub/Deep/d.txt"), Qt::Unchecked);
    EXPECT_EQ(checkOf("/Docs/Sub/s.txt"), Qt::Checked);
}

TEST_F(RemoteTreeListing, RowPictures) {
    model.setRootListing(learntListing("/", {"/Office_MAC", "/Docs", "/BackUp_nightly.1_u", "song.mp3"}));
    deliver("/Docs", learntListing("/Docs", {"/Deep_MAC"}));
    deliver("/BackUp_nightly.1_u", learntListing("/BackUp_nightly.1_u", {"/Home_MAC", "x.txt"}));
    struct Case {
        const char* path;
        bool newUser;
        RowIcon::Kind kind;
    };
    // A folder ending in _MAC is a computer at the top level or directly inside a snapshot folder,
    // but not inside Docs. For a new user the same top-level row is a plain folder.
    const std::vector<Case> cases{
        {"/Office_MAC", false, RowIcon::Kind::Computer},
        {"/Office_MAC", true, RowIcon::Kind::Folder},
        {"/Docs", false, RowIcon::Kind::Folder},
        {"/Docs/Deep_MAC", false, RowIcon::Kind::Folder},
        {"/BackUp_nightly.1_u/Home_MAC", false, RowIcon::Kind::Computer},
        {"/BackUp_nightly.1_u/x.txt", false, RowIcon::Kind::File},
        {"/song.mp3", false, RowIcon::Kind::File},
    };
    for (const Case& c : cases) {
        // The flag changes while the rows stay, so the picture has to be worked out when asked
        // for, not stored at listing time.
        model.setIsNewUser(c.newUser);
        const TreeNode* node = model.nodeAtPath(c.path);
        ASSERT_NE(node, nullptr) << c.path;
        const RowIcon icon = model.rowIconOf(*node);
        EXPECT_EQ(icon.kind, c.kind) << c.path;
        EXPECT_EQ(icon.name, QString(c.path).section('/', -1));
    }
}

// What the size, date and version columns show, for both kinds of account.
TEST_F(RemoteTreeListing, ColumnValues) {
    struct Case {
        const char* name;
        const char* date;
        const char* version;
        const char* shownDate;
        const char* orkaVersion;
    };
    // Dates of six or seven words are rebuilt by word position, shorter ones are shown as they
    // came. "a b c d e f g" gives "c/b/ d": third word, second word, an empty year because "e" is
    // too short, then the fourth word. Versions below 1, or not numeric, show as blank.
    const std::vector<Case> cases{
        {"long.txt", "Tue Mar 15 10:20:30 2016 GMT", "3", "15/Mar/16 10:20:30", "3"},
        {"padded.txt", "Sat Mar  5 09:01:02 2016 GMT", "12", "05/Mar/16 09:01:02", "12"},
        {"five.txt", "Tue Mar 15 10:20:30 2016", "0", "Tue Mar 15 10:20:30 2016", ""},
        {"plain.txt", "2012-01-05 10:00:00", "0.7", "2012-01-05 10:00:00", ""},
        {"none.txt", "", "", "", ""},
        {"text.txt", "a b c d e f g", "v2", "c/b/ d", ""},
    };
    QVariantList entries;
    for (const Case& c : cases) {
        // The entry map has no field for the kind of row, so setDirNode supplies it first: "-" for
        // a file, "d" for a folder.
        TSUtility::setDirNode("-", "2048", c.name, "/");
        entries << QVariantMap{{"filePath", c.name},
                               {"fileSize", "2048"},
                               {"fileModificationDate", c.date},
                               {"Version", c.version}};
    }
    TSUtility::setDirNode("d", "4096", "Folder", "/");
    entries << QVariantMap{{"filePath", "Folder"}, {"fileSize", "4096"}, {"fileModificationDate", "x"}};
    model.setRootListing(entries);

    const auto cell = [this](const QString& path, int column) {
        return rowAt(path).siblingAtColumn(column).data().toString();
    };
    // Both kinds of account read the same rows without a new listing, so the header and version
    // cells must follow the flag.
    for (const bool orka : {false, true}) {
        model.setIsOrkaUser(orka);
        EXPECT_EQ(model.headerData(RemoteTreeModel::VersionColumn, Qt::Horizontal).toString(),
                  orka ? "File Version" : " ");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (orka ? " Orka" : " classic"));
            const QString path = QString("/") + c.name;
            EXPECT_EQ(cell(path, RemoteTreeModel::DateColumn), c.shownDate);
            EXPECT_EQ(cell(path, RemoteTreeModel::VersionColumn), orka ? c.orkaVersion : "");
            EXPECT_EQ(cell(path, RemoteTreeModel::SizeColumn),
                      TSUtility::formatedFileSizeForOutlineView(2048));
        }
        // The folder was listed with a size of 4096, yet the cell stays blank for both accounts.
        EXPECT_EQ(cell("/Folder", RemoteTreeModel::SizeColumn), "");
    }
    // The version sits beside the name, third of the columns.
    EXPECT_EQ(int(RemoteTreeModel::VersionColumn), 2);
}

TEST(RemoteMenu, ItemsForTheAccountAndOnlyBuiltActionsEnabled) {
    struct Case {
        const char* name;
        bool orka, brandA;
        QStringList titles;
    };
    // An empty title stands for a separator. For the classic account the brand decides whether
    // Share is offered.
    const std::vector<Case> cases{
        {"classic, brand A", false, true, {"Get folder size", "", "Refresh", "", "Delete"}},
        {"classic, brand B", false, false, {"Get folder size", "", "Share", "Refresh", "", "Delete"}},
        {"Orka",
         true,
         true,
         {"Get folder size", "", "Show Version History", "", "Rename", "Share", "", "Search", "Refresh", "",
          "Delete", "View Trash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the refresh action counts as built, so the other items must be present but
        // disabled.
        const MenuModel menu = RemoteMenuModel::build(c.orka, c.brandA, {"refreshSelectedRemoteFolder:"});
        QStringList titles;
        for (const MenuItemModel& item : menu) {
            titles << item.title;
            EXPECT_EQ(item.title.isEmpty(), item.tag == RemoteMenuModel::kSeparator);
            EXPECT_EQ(item.enabled, item.tag == "refreshSelectedRemoteFolder:") << item.title.toStdString();
            // The index counts separators too: Refresh is item 2 in the first case, after the size
            // item and a separator.
            EXPECT_EQ(item.index, titles.size() - 1);
        }
        EXPECT_EQ(titles, c.titles);
    }
}

// The outline's selection rules hold items back as they do in the shell's own menu.
TEST(RemoteMenu, TheSelectionRulesStillApply) {
    // These actions all count as built, so an item found disabled below is held back by the
    // selection rules alone.
    const QSet<QString> all{
        "showRemoteFolderSize:",       "showVersionHistory:",          "onRename:",          "onShare:",
        "searchSelectedRemoteFolder:", "refreshSelectedRemoteFolder:", "deleteRemoteFolder:"};
    MenuState state;
    state.userLoggedIn = true;
    struct Case {
        const char* name;
        RemoteSelection selection;
        QStringList enabled;
    };
    // View Trash goes along with Search, enabled for the folder and not for the file. An empty
    // selection disables everything, even for a logged-in user.
    const std::vector<Case> cases{
        {"a file", {true, "/Docs/a.txt", false, 3}, {"Show Version History", "Rename", "Share", "Delete"}},
        {"a folder",
         {true, "/Docs", true, 0},
         {"Get folder size", "Rename", "Share", "Search", "Refresh", "Delete", "View Trash"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList enabled;
        for (const MenuItemModel& item :
             RemoteMenuModel::build(true, true, all, ViewMenus::remoteOutlineMenu(c.selection, state))) {
            if (item.enabled)
                enabled << item.title;
        }
        EXPECT_EQ(enabled, c.enabled);
    }
}

// "View Trash" sends an action of its own, so the trash view is not taken for the folder's search.
TEST(RemoteMenu, ViewTrashSendsItsOwnAction) {
    QStringList tags;
    // Search is the only built action given, yet View Trash is enabled with it. The tag is
    // compared beside the title because the two items must send different actions.
    for (const MenuItemModel& item : RemoteMenuModel::build(true, true, {RemoteMenuModel::kSearchInFolder})) {
        if (item.enabled)
            tags << item.tag + " " + item.title;
    }
    EXPECT_EQ(tags, (QStringList{"searchSelectedRemoteFolder: Search", "viewTrash: View Trash"}));
}

} // namespace
