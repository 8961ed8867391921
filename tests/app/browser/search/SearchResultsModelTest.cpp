/*
 * Runs a search results table model through whole searches and checks its count line, rows and
 * ticks, then checks how the search preferences are stored. Hits are queued by whichever thread
 * adds them and become rows when the model's thread processes events, or when finishSearch takes
 * in what is left. The tests therefore keep one order: beginSearch, hits, event processing where a
 * test needs it, then finishSearch. The tests of ticks, columns and the version menu work on the
 * rows a finished search leaves behind.
 */
#include "SearchResultsModel.h"
#include "SearchDefaults.h"
#include "ShellWorld.h"
#include "TSUtility.h"
#include "TempRoot.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

SearchRow hit(const QString& path, const QString& version = QStringLiteral("1")) {
    return {path, "1234", "2012-01-05 10:00:00", version};
}

class SearchRows : public ::testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        // Fatal mode aborts the run at the first inconsistent signal or index, so each test of
        // this fixture also checks that the model announces its inserts, removals and resets
        // correctly.
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The range is half open, so add(0, 3) queues f0, f1 and f2, and row n is expected to hold fn.
    void add(int from, int to) {
        for (int n = from; n < to; ++n)
            model.addSearchedObject(hit(QStringLiteral("/a/f%1.txt").arg(n)));
    }

    QStringList paths() const {
        QStringList all;
        for (int row = 0; row < model.rowCount(); ++row)
            all << model.rowAt(row).path;
        return all;
    }

    // Declared before the tester, so it is destroyed after it and the tester never watches a dead
    // model.
    SearchResultsModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The count line is refreshed every 500 hits and the table reloaded once at 10000; fewer than
// 500 hits show their count only when the search finishes.
TEST_F(SearchRows, CountLineAndReloadFollowTheThresholds) {
    struct Case {
        int hits;
        // Compared for up to 1001 hits. The larger cases leave it empty and have their signals
        // counted instead: 12345 / 500 gives 24 lines.
        QStringList linesWhileSearching;
        int reloads;
        // A count update takes in every hit queued before it.
        int rowsBeforeFinish;
        QString lineAtFinish;
    };
    const std::vector<Case> cases{
        {499, {}, 0, 0, "499 items found"},
        {500, {"500 items found"}, 0, 500, "500 items found"},
        {1001, {"500 items found", "1,000 items found"}, 0, 1001, "1,001 items found"},
        {9999, {}, 0, 9999, "9,999 items found"},
        {10000, {}, 1, 10000, "10,000 items found"},
        {12345, {}, 1, 12345, "12,345 items found"},
    };
    // One model serves all cases, so each beginSearch must also drop the rows of the case before;
    // the check for zero rows after add depends on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits);
        model.beginSearch(false);
        EXPECT_EQ(model.countLine(), "Searching...");
        QSignalSpy lines(&model, &SearchResultsModel::countLineChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        add(0, c.hits);
        // Nothing reaches the table before the model's thread turns.
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_TRUE(lines.isEmpty());
        // All hits are queued by now, so the first update already takes in every one of them. With
        // 1001 hits the lines still read 500 and 1,000, the counts at which they were queued,
        // while the table holds 1001 rows.
        QCoreApplication::processEvents();
        QStringList seen;
        for (const QList<QVariant>& signal : lines)
            seen << signal.at(0).toString();
        if (c.hits <= 1001)
            EXPECT_EQ(seen, c.linesWhileSearching);
        else
            EXPECT_EQ(seen.size(), c.hits / 500);
        EXPECT_EQ(resets.size(), c.reloads);
        EXPECT_EQ(model.rowCount(), c.rowsBeforeFinish);
        // Takes in the remaining hits within the call, with no event processing: for 499 hits the
        // table goes from 0 to 499 rows here.
        model.finishSearch(false);
        EXPECT_EQ(model.countLine(), c.lineAtFinish);
        EXPECT_EQ(model.rowCount(), c.hits);
        EXPECT_EQ(paths().first(), "/a/f0.txt");
        EXPECT_EQ(paths().last(), QStringLiteral("/a/f%1.txt").arg(c.hits - 1));
    }
}

TEST_F(SearchRows, FinishedSearchTellsNothingFoundOrTryLater) {
    model.beginSearch(true);
    EXPECT_EQ(model.countLine(), "Searching Trash...");
    model.finishSearch(false);
    EXPECT_EQ(model.countLine(), "No items found");
    EXPECT_EQ(model.itemsCountString(), "No");
    model.beginSearch(false);
    add(0, 3);
    // The argument reports a failed search. The count line then shows the failure, but the three
    // hits already found stay counted.
    model.finishSearch(true);
    EXPECT_EQ(model.countLine(), "Failed to retrieve the information. Try later");
    EXPECT_EQ(model.itemsCountString(), "3");
}

// An update queued by an earlier search must not count or show its rows in the next one.
TEST_F(SearchRows, UpdatesOfAnEarlierSearchAreDropped) {
    model.beginSearch(false);
    // Queues twenty count steps and the reload, none of which has run when the next search begins.
    add(0, 10000);
    model.beginSearch(false);
    QSignalSpy lines(&model, &SearchResultsModel::countLineChanged);
    // Ten hits are below the first step of 500, so a count line or a row seen after the events
    // would have to come from the earlier search.
    add(0, 10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(model.rowCount(), 0);
    model.finishSearch(false);
    EXPECT_EQ(model.rowCount(), 10);
}

// The search may end before the model's thread has turned over the count steps and the reload of
// its last rows; what they would show is older than the end, so the finished count stays.
TEST_F(SearchRows, TheCountOfTheEndOutlivesStepsStillQueued) {
    // Each count is one past a step, so a late step would be visible: after 501 hits it would put
    // "500 items found" over the final 501. The two larger counts have the table reload queued as
    // well.
    for (const int hits : {501, 10001, 20001}) {
        SCOPED_TRACE(hits);
        model.beginSearch(false);
        add(0, hits);
        model.finishSearch(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(model.countLine(), SearchResultsModel::itemsFoundText(hits));
        EXPECT_EQ(model.rowCount(), hits);
    }
}

TEST_F(SearchRows, LogFolderAndIndexFilesNeverBecomeRows) {
    // The flag tells whether the path is hidden. The log folder counts only at the start of the
    // path, with or without the leading "/", and the index suffix only at its very end.
    const std::vector<std::pair<QString, bool>> cases{
        {"backup_restore_logs_do_not_delete/s.log", true},
        {"/backup_restore_logs_do_not_delete/s.log", true},
        {"/Users/a/x.idxlist", true},
        {"/Users/a/backup_restore_logs_do_not_delete/s.log", false},
        {"/Users/a/x.idxlist.txt", false},
        {"/Users/a/x.txt", false},
    };
    model.beginSearch(false);
    QStringList kept;
    for (const auto& [path, hidden] : cases) {
        model.addSearchedObject(hit(path));
        if (!hidden)
            kept << path;
    }
    model.finishSearch(false);
    EXPECT_EQ(paths(), kept);
}

// Four parsers adding at once lose no row and reload the table exactly once.
TEST_F(SearchRows, HitsFromFourThreadsAllArrive) {
    // Together the threads add 12000 hits and cross the reload threshold of 10000, which none
    // reaches alone with 3000.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    model.beginSearch(false);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run; it also keeps the paths of different threads distinct.
        threads.emplace_back(QThread::create([this, t] {
            for (int n = 0; n < kPerThread; ++n)
                model.addSearchedObject(hit(QStringLiteral("/t%1/f%2").arg(t).arg(n)));
        }));
        threads.back()->start();
    }
    // Waiting blocks the model's thread, so the queued updates run only after every hit has been
    // added.
    for (const auto& thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    QCoreApplication::processEvents();
    model.finishSearch(false);
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(model.rowCount(), kThreads * kPerThread);
    const QStringList all = paths();
    // The row count alone would not notice one hit lost and another doubled; distinct paths do.
    EXPECT_EQ(QSet<QString>(all.cbegin(), all.cend()).size(), kThreads * kPerThread);
    EXPECT_EQ(model.countLine(), "12,000 items found");
}

// Whichever shape the search gave its paths, the deletion gets account paths with one leading "/".
TEST_F(SearchRows, TheDeletionTakesAccountPaths) {
    const struct {
        const char* found;
        const char* deleted;
    } cases[] = {{"Users/a/x.txt", "/Users/a/x.txt"}, {"/Users/a/x.txt", "/Users/a/x.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        model.beginSearch(false);
        model.addSearchedObject(hit(c.found));
        model.finishSearch(false);
        model.setAllChecked(true);
        EXPECT_EQ(model.tickedPathsForDeletion(), QStringList{c.deleted});
    }
}

TEST_F(SearchRows, TickedRowsAreWhatTheActionsTake) {
    model.beginSearch(false);
    for (const QString path : {"A", "B", "C"})
        model.addSearchedObject(hit(path));
    model.finishSearch(false);
    QSignalSpy states(&model, &SearchResultsModel::selectionStateChanged);
    // With no row ticked the state is Deselect, with some Mixed, and with all Select.
    EXPECT_EQ(model.selectionState(), SearchResultsModel::SelectionState::Deselect);
    ASSERT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.tickedPathsForDeletion(), QStringList{"/A"});
    EXPECT_EQ(model.selectionState(), SearchResultsModel::SelectionState::Mixed);
    ASSERT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    // Last row first, as the panel walks them.
    EXPECT_EQ(model.tickedPaths(), (QStringList{"C", "A"}));
    EXPECT_EQ(model.tickedPathsForDeletion(), (QStringList{"/C", "/A"}));
    model.setAllChecked(true);
    EXPECT_EQ(model.selectionState(), SearchResultsModel::SelectionState::Select);
    // Three calls changed ticks and three signals came, although the state itself moved only
    // twice, from Deselect to Mixed to Select.
    EXPECT_EQ(states.size(), 3);

    // While a search runs the boxes cannot be changed.
    model.setChecksEditable(false);
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.flags(model.index(1, 0)).testFlag(Qt::ItemIsUserCheckable));
    model.setChecksEditable(true);

    ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    // A and C are still ticked and go, which leaves B; the count line follows the rows that
    // remain.
    model.removeTickedRows();
    EXPECT_EQ(paths(), QStringList{"B"});
    EXPECT_EQ(model.countLine(), "1 items found");
}

TEST_F(SearchRows, VersionMenuOnlyForAVersionAboveOne) {
    EXPECT_FALSE(model.versionMenuEnabled(-1));
    model.setIsOrkaAccount(true);
    model.beginSearch(false);
    model.addSearchedObject(hit("/a", "1"));
    model.addSearchedObject(hit("/b", "2"));
    model.addSearchedObject(hit("/c", "10"));
    model.addSearchedObject(hit("/d", "x"));
    model.finishSearch(false);
    // Row -1 stands for no row and is enabled here, though it was not before the account kind was
    // set and the search had run. The version is read as a number: "10" is above one, while "x" is
    // no number and gives no menu.
    const std::vector<std::pair<int, bool>> cases{{-1, true}, {0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& [row, enabled] : cases)
        EXPECT_EQ(model.versionMenuEnabled(row), enabled) << row;
}

TEST_F(SearchRows, ColumnsFollowTheAccountKind) {
    // The folder mark is set through TSUtility and not through the model; the second row below has
    // this very path.
    TSUtility::setRemoteDirectoryState("directory", "/mac/Docs");
    model.beginSearch(false);
    model.addSearchedObject(hit("/mac/Docs/a.txt", "3"));
    model.addSearchedObject({"/mac/Docs", {}, "d", {}});
    // A file whose size the search did not learn shows no size rather than zero bytes.
    model.addSearchedObject({"/mac/Docs/b.txt", {}, "d", "1"});
    model.finishSearch(false);

    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.index(0, 2).data().toString(), "/mac/Docs/a.txt");
    // 1234 bytes come to about 1.2 KB, so the shown size is rounded up and not to the nearest
    // tenth.
    EXPECT_EQ(model.index(0, 3).data().toString(), "1.3 KB");
    EXPECT_FALSE(model.index(1, 3).data().isValid());
    EXPECT_FALSE(model.index(2, 3).data().isValid());

    // The account kind applies to rows already in the table, without a new search. The version
    // column goes in at index 2 and moves the path from 2 to 3.
    model.setIsOrkaAccount(true);
    ASSERT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "File Version");
    EXPECT_EQ(model.index(0, 2).data().toString(), "3");
    model.setShowMachineName(false);
    EXPECT_EQ(model.index(0, 3).data().toString(), "/Docs/a.txt");
}

TEST(SearchDefaultsFile, RecentListAndCaseKeepTheirKeys) {
    TempRoot root;
    const UserDefaults defaults(root.path("prefs.plist"));
    const SearchDefaults search(defaults);
    // The repeated "a*" is stored once and keeps its first place. The keys are read back by their
    // literal names, so renaming one, which would orphan stored preferences, fails here.
    for (const QString pattern : {"a*", "report", "a*", "b?"})
        search.remember(pattern);
    EXPECT_EQ(defaults.objectForKey("RecentSearchedItems").toStringList(),
              (QStringList{"a*", "report", "b?"}));
    search.clearRecent();
    EXPECT_FALSE(defaults.objectForKey("RecentSearchedItems").isValid());

    // Must come before the next call: reading an unset value gives false and stores nothing, while
    // ignoreCaseOrStoreDefault writes true and returns it. A stored false is later kept and not
    // replaced by that default.
    EXPECT_FALSE(search.ignoreCase());
    EXPECT_TRUE(search.ignoreCaseOrStoreDefault());
    EXPECT_EQ(defaults.objectForKey("ShouldIgnoreCaseInSearchKey"), QVariant(true));
    search.setIgnoreCase(false);
    EXPECT_FALSE(search.ignoreCaseOrStoreDefault());
    EXPECT_EQ(defaults.objectForKey("ShouldIgnoreCaseInSearchKey"), QVariant(false));
}

} // namespace
