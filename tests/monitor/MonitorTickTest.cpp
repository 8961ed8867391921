/*
 * Checks what one tick or one posted notification leaves behind: icon, tool tip, menu items and
 * the scheduler's state file. For a tick, a test writes the files it depends on through the
 * fixture, calls tick() and reads the result back. A posted notification travels over the bus, so
 * settle() has to come between the post and the check. The first monitor() call creates the
 * controller and later calls return the same one, so a second tick in a test starts from what the
 * first left.
 */
#include "MonitorWorld.h"

#include "Clock.h"
#include "OperationStatusFile.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "SchedulerState.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QFileInfo>

namespace {

using Menu = MonitorMenuModel;

struct QuotaCase {
    const char* name;
    QVariant total;
    QVariant used;
    // Decides both expectations, the icon and the opening of the tool tip, so a case cannot pass
    // with only one of them changed.
    bool upgrade;
};

class QuotaDisplayTest : public MonitorWorld, public testing::WithParamInterface<QuotaCase> {};

// Ten units left after rounding is the upgrade point; 10.5 rounds to 11 and is not.
TEST_P(QuotaDisplayTest, TheIconFollowsWhatIsLeftAfterRounding) {
    // Starting the controller before the figures are written leaves the tick to pick them up.
    monitor();
    writeQuota(GetParam().total, GetParam().used);
    monitor().tick();
    EXPECT_EQ(monitor().iconName(), GetParam().upgrade ? NorvaneMonitorController::kUpgradeIcon
                                                       : TSLocalizedString("ApplicationIcon"));
    EXPECT_EQ(monitor().toolTip().startsWith("You have exceeded"), GetParam().upgrade);
}

// What is left is total minus used: 110 - 100 = 10 and 109.5 - 100 = 9.5, rounded to 10, both
// reach the upgrade point; 100 - 120 = -20 lies below it. The last case passes bare doubles
// instead of stored figures, with 2038 left. Each name becomes part of a test name, so it must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Figures, QuotaDisplayTest,
    testing::Values(
        QuotaCase{"TenLeft", QuotaFile::storedFigure(110), QuotaFile::storedFigure(100), true},
        QuotaCase{"TenAndAHalfLeft", QuotaFile::storedFigure(110.5), QuotaFile::storedFigure(100), false},
        QuotaCase{"NineAndAHalfLeft", QuotaFile::storedFigure(109.5), QuotaFile::storedFigure(100), true},
        QuotaCase{"NothingLeft", QuotaFile::storedFigure(100), QuotaFile::storedFigure(120), true},
        QuotaCase{"PlainNumbers", QVariant(2048.0), QVariant(10.0), false}),
    [](const testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

// The first tick puts up the upgrade icon with 100 - 100 = 0 left. The second meets a total that
// is no number and leaves that icon standing; the trace line shows that the step was given up for
// want of figures.
TEST_F(MonitorWorld, AQuotaFileWithoutNumbersSkipsTheQuotaStep) {
    writeQuota(QuotaFile::storedFigure(100), QuotaFile::storedFigure(100));
    monitor().tick();
    ASSERT_EQ(monitor().iconName(), NorvaneMonitorController::kUpgradeIcon);
    writeQuota("not a number", QuotaFile::storedFigure(1));
    monitor().tick();
    EXPECT_EQ(monitor().iconName(), NorvaneMonitorController::kUpgradeIcon);
    EXPECT_TRUE(monitorTrace().contains("holds no figures"));
}

TEST_F(MonitorWorld, AnAccountNameThatCannotNameAFileNeverEntersAPath) {
    login("../alice");
    const QString escaped = path(NorvaneMonitorController::kUserDetailsPath, "../alice");
    QDir().mkpath(QFileInfo(escaped).path());
    // With 1 - 100 = -99 left, this file would bring up the upgrade icon if it were read. The
    // ordinary icon below therefore shows that the name was never turned into a path.
    ASSERT_TRUE(PropertyList::write(
        escaped, QVariantMap{{QuotaFile::kTotalQuotaSize, 1.0}, {QuotaFile::kUsedQuotaSize, 100.0}}));
    monitor().pauseResume();
    monitor().tick();
    EXPECT_EQ(monitor().iconName(), TSLocalizedString("ApplicationIcon"));
    EXPECT_EQ(monitor().menu().item(tagIndex(Menu::kPauseTag)).title, NorvaneMonitorController::kPauseTitle);
    EXPECT_TRUE(monitorTrace().contains("cannot name a file"));
}

TEST_F(MonitorWorld, ContinuousProtectionIsOneItemAtIndexFiveHoweverOftenItIsAdded) {
    // A copy of the whole list, so the later comparisons cover order, titles and the other items
    // as well as the count. Removing an absent item must leave it equal.
    const QList<Menu::Item> before = monitor().menu().items();
    post("RemoveCDPItem");
    settle();
    EXPECT_EQ(monitor().menu().items(), before);
    post("AddCDPItem");
    post("AddCDPItem");
    settle();
    EXPECT_EQ(tagIndex(Menu::kContinuousProtectionTag), 5);
    EXPECT_EQ(monitor().menu().items().size(), before.size() + 1);
    post("RemoveCDPItem");
    settle();
    EXPECT_EQ(monitor().menu().items(), before);
}

struct BrandIndexes {
    int restore;
    int backup;
};

// The fixture's helpers are protected, so a free function cannot call them; the tests hand them in
// as lambdas. A restore's item comes and goes by notification, a backup's appears at the tick
// after the status file names the user.
void expectProgressIndexes(NorvaneMonitorController& monitor, const BrandIndexes& indexes,
                           const std::function<void(const QString&)>& post,
                           const std::function<void()>& settle, const std::function<void()>& backupRuns) {
    post("ShowRestoreProgress");
    settle();
    EXPECT_EQ(monitor.menu().indexOfTag(Menu::kShowProgressTag), indexes.restore);
    // No backup runs: the restore keeps the item.
    monitor.tick();
    EXPECT_EQ(monitor.menu().indexOfTag(Menu::kShowProgressTag), indexes.restore);
    post("HideRestoreProgress");
    settle();
    EXPECT_FALSE(monitor.menu().hasTag(Menu::kShowProgressTag));
    backupRuns();
    monitor.tick();
    EXPECT_EQ(monitor.menu().indexOfTag(Menu::kShowProgressTag), indexes.backup);
}

TEST_F(MonitorWorld, ShowProgressGoesToSevenForARestoreAndEightForABackup) {
    expectProgressIndexes(
        monitor(), {7, 8}, [this](const QString& name) { post(name); }, [this] { settle(); },
        [this] { setInteractiveBackup("alice"); });
}

// This brand's item sits two places higher than in the test above, 5 and 6 against 7 and 8; the
// step of one between restore and backup is the same.
TEST_F(TessaryMonitorWorld, ShowProgressGoesToFiveForARestoreAndSixForABackup) {
    expectProgressIndexes(
        monitor(), {5, 6}, [this](const QString& name) { post(name); }, [this] { settle(); },
        [this] { setInteractiveBackup("alice"); });
}

TEST_F(MonitorWorld, AnotherAccountsInteractiveBackupShowsNoProgressItem) {
    setInteractiveBackup("bob");
    monitor().tick();
    EXPECT_FALSE(monitor().menu().hasTag(Menu::kShowProgressTag));
    addSchedule("alice", 0);
    // Now the Schedule entry names the logged-in account, and the item appears although bob's
    // backup was never reported as ended.
    ASSERT_TRUE(OperationStatusFile(path(NorvaneMonitorController::kApplicationStatusPath))
                    .setRunningUser(OperationStatusFile::Entry::Schedule, "alice"));
    monitor().tick();
    EXPECT_TRUE(monitor().menu().hasTag(Menu::kShowProgressTag));
}

class CutoffTest : public MonitorWorld {
protected:
    void SetUp() override {
        MonitorWorld::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        addSchedule("alice", 1);
        // The date lies years before the day tickAt sets, so comparing whole date-times would
        // never find a match.
        const QDateTime cutoff(QDate(2020, 3, 1), QTime(23, 59));
        writeDictionary(path(NorvaneMonitorController::kApplicationPreferenceFile),
                        {{"alice", QVariantMap{{"EnableCutoffTimeKey", true}, {"CutoffTimeKey", cutoff}}}});
    }
    // Every call uses the same day, and the clock stays fixed until TearDown. The result is
    // nullopt as long as no state has been written.
    std::optional<SchedulerState::Code> tickAt(const QTime& time) {
        Clock::setFixedNow(QDateTime(QDate(2026, 12, 12), time));
        monitor().tick();
        return SchedulerState(path(NorvaneMonitorController::kSchedulerState)).read();
    }
};

// Only hour and minute count; the cut-off's date does not.
TEST_F(CutoffTest, TheCutoffMinuteWritesFiveAndTheNextMinuteNothing) {
    EXPECT_EQ(tickAt(QTime(0, 0)), std::nullopt);
    EXPECT_EQ(tickAt(QTime(23, 58, 55)), std::nullopt);
    EXPECT_EQ(tickAt(QTime(23, 59, 5)), SchedulerState::Code::CutoffReached);
    // Idle replaces the code just written, so a repeated write by the next tick would show up as
    // CutoffReached.
    ASSERT_TRUE(
        SchedulerState(path(NorvaneMonitorController::kSchedulerState)).write(SchedulerState::Code::Idle));
    EXPECT_EQ(tickAt(QTime(0, 0)), SchedulerState::Code::Idle);
}

TEST_F(CutoffTest, NoJobInProgressMeansNoCutoff) {
    // Empties the archive that SetUp filled. The cut-off setting and the time are those that give
    // CutoffReached above, so the missing job alone makes the difference.
    ASSERT_TRUE(SchedulesArchive::write({}));
    EXPECT_EQ(tickAt(QTime(23, 59, 5)), std::nullopt);
}

} // namespace
