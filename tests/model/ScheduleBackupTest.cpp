#include "NorvaneSchedulerController.h"

#include "Clock.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Controller = NorvaneSchedulerController;

const QDateTime kNow(QDate(2025, 3, 3), QTime(10, 0), Qt::UTC);

NorvaneScheduleItem job(const QString& user, int frequency, qint64 secondsFromNow, int status = 0) {
    NorvaneScheduleItem item;
    item.setUsername(user + "-storage");
    item.setNorvaneUserName(user);
    item.setFrequency(frequency);
    item.setStatus(status);
    item.setDestination("MyNorvane");
    item.setScheduleTime(kNow.addSecs(secondsFromNow));
    item.setProcessReferenceFile("/old/" + user + "/BackupSet.plist");
    return item;
}

// The logged-in account's item as the application proposes it for a new schedule.
NorvaneScheduleItem proposal(const QString& user) {
    NorvaneScheduleItem item;
    item.setNorvaneUserName(user);
    item.setUsername(user + "-storage");
    item.setPassword(user + "-scrambled");
    item.setUserAtServer(user + "-storage@s1.example.net::tessary");
    item.setServerName("s1.example.net");
    item.setQuotaServerName("quota.example.net");
    item.setProcessReferenceFile("/new/" + user + "/BackupSet.plist");
    item.setScheduleTime(kNow.addSecs(3 * 3600));
    return item;
}

class ScheduleBackup : public ::testing::Test {
protected:
    ScheduleBackup() { Clock::setFixedNow(kNow); }
    ~ScheduleBackup() override { Clock::setFixedNow(QDateTime()); }

    TempRoot mRoot;
    Controller mController{Controller::Variant::Application};
    QSignalSpy mMainAlerts{&mController, &Controller::mainWindowAlertRequested};
    QSignalSpy mMainSheets{&mController, &Controller::mainWindowSheetRequested};
    QSignalSpy mWindowSheets{&mController, &Controller::sheetRequested};
};

} // namespace

// A job of the account that runs refuses the edit with a sheet on the main window; another
// account's running job does not.
TEST_F(ScheduleBackup, ARunningJobOfTheAccountRefusesTheSheet) {
    ASSERT_TRUE(SchedulesArchive::write({job("bob", 2, 3600, 1), job("alice", 2, 7200, 1)}));
    mController.scheduleBackup(proposal("alice"));
    ASSERT_EQ(mMainAlerts.count(), 1);
    EXPECT_EQ(mMainAlerts.at(0).at(1).toString(),
              "You already have a scheduled job which is in progress. Please try after it completes.");
    EXPECT_EQ(mMainSheets.count(), 0);
    EXPECT_FALSE(mController.isEditingSchedule());

    ASSERT_TRUE(SchedulesArchive::write({job("bob", 2, 3600, 1), job("alice", 2, 7200)}));
    mController.scheduleBackup(proposal("alice"));
    EXPECT_EQ(mMainAlerts.count(), 1);
    EXPECT_EQ(mMainSheets.count(), 1);
    EXPECT_TRUE(mController.isEditingSchedule());
}

// An account without a schedule gets the proposed item, daily on every day, over the main window;
// saving it adds it with the account's session values.
TEST_F(ScheduleBackup, AnAccountWithoutAScheduleGetsTheProposedDailyItem) {
    const NorvaneScheduleItem others = job("bob", 2, 3600);
    ASSERT_TRUE(SchedulesArchive::write({others}));
    mController.scheduleBackup(proposal("alice"));
    ASSERT_EQ(mMainSheets.count(), 1);
    EXPECT_EQ(mWindowSheets.count(), 0);
    EXPECT_TRUE(mController.sheet().isNewSchedule());
    EXPECT_EQ(mController.sheet().firstRowTitle(), "Daily Schedule");
    EXPECT_TRUE(mController.sheet().isRowOn(NextRunRules::FirstRow));
    EXPECT_FALSE(mController.sheet().isRowOn(NextRunRules::OnceRow));
    EXPECT_EQ(mController.sheet().days().count(), 7);

    EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored[0].isEqualToScheduleItem(others));
    EXPECT_EQ(stored[1].norvaneUserName(), "alice");
    EXPECT_EQ(stored[1].password(), "alice-scrambled");
    EXPECT_EQ(stored[1].userAtServer(), "alice-storage@s1.example.net::tessary");
    EXPECT_EQ(stored[1].serverName(), "s1.example.net");
    EXPECT_EQ(stored[1].frequency(), 2);
    EXPECT_EQ(stored[1].scheduleTime().time(), kNow.addSecs(3 * 3600).time());
    EXPECT_EQ(stored[1].processReferenceFile(), "/new/alice/BackupSet.plist");
}

// The item opened is the account's first that is not a once job about to run (within five
// minutes either way); it names the backup set's file as it is now, and a kind of chosen days
// without days opens on Monday to Friday. With none, the proposed item opens as a new one.
TEST_F(ScheduleBackup, TheFirstItemNotAboutToRunIsOpened) {
    struct Case {
        const char* name;
        QList<NorvaneScheduleItem> stored;
        std::optional<qsizetype> opened;
        QList<int> days;
    };
    const Case cases[] = {
        {"a once job due soon is passed over", {job("alice", 0, 120), job("alice", 3, 600)}, 1, {}},
        {"a once job just due is passed over", {job("alice", 0, -240), job("alice", 1, 60)}, 1, {}},
        {"a once job later than five minutes", {job("alice", 0, 400), job("alice", 2, 600)}, 0, {}},
        {"another account's job is not opened", {job("bob", 2, 600), job("alice", 4, 900)}, 1, {}},
        {"only once jobs about to run", {job("alice", 0, 300), job("alice", 0, -300)}, std::nullopt, {}},
        {"chosen days without days", {job("alice", 5, 600)}, 0, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller controller(Controller::Variant::Application);
        ASSERT_TRUE(SchedulesArchive::write(c.stored));
        controller.scheduleBackup(proposal("alice"));
        ASSERT_TRUE(controller.isEditingSchedule());
        const NorvaneScheduleItem& shown = controller.sheet().item();
        if (!c.opened) {
            EXPECT_TRUE(controller.sheet().isNewSchedule());
            EXPECT_EQ(shown.scheduleTime(), kNow.addSecs(3 * 3600));
            continue;
        }
        EXPECT_FALSE(controller.sheet().isNewSchedule());
        const NorvaneScheduleItem& expected = c.stored.at(*c.opened);
        EXPECT_EQ(shown.frequency(), expected.frequency());
        EXPECT_EQ(shown.scheduleTime(), expected.scheduleTime());
        EXPECT_EQ(shown.processReferenceFile(), "/new/alice/BackupSet.plist");
        if (!c.days.isEmpty()) {
            EXPECT_EQ(shown.selectedDaysForSchedule(), c.days);
            EXPECT_EQ(controller.sheet().days().selectedDays(), c.days);
            EXPECT_EQ(controller.sheet().firstRowTitle(), "Week-Day(s)");
        }
    }
}
