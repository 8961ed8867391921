/*
 * Checks the dictionary a backup's closing notice is built from, and who gets to see it as a
 * panel. The parameterized title and quota cases call DesktopNotices::noticeDictionary directly,
 * passing the time, the next job and the quota as arguments, so they touch neither files nor the
 * clock. The controller cases put the same inputs where the running daemon finds them, in the
 * account's quota file, the Schedules archive and the fixed Clock, and expect the same texts. The
 * last case hands a finished dictionary to showDesktopNotification and counts the panels that the
 * recording windows received.
 */
#include "Clock.h"
#include "DesktopNotices.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

// Expected texts are worked out from this moment: a job 45 minutes later reads "Mar 10, 2026
// 09:45:00 AM". 2026 is not a leap year, which the 400-day title case relies on.
const QDateTime fixedNow(QDate(2026, 3, 10), QTime(9, 0));
const QString ownAccount = QStringLiteral("anna@example.com");
const QString otherAccount = QStringLiteral("ben@example.com");

// Frequency 0 is a job that runs once, which the notice does not count as a next job; the cases
// use 1, 2 and 4 for repeating ones. The account matters only when it differs from the one the
// notice is for, since the title then names it.
NorvaneScheduleItem job(const QDateTime& time, int frequency, const QString& account = ownAccount) {
    NorvaneScheduleItem item;
    item.setScheduleTime(time);
    item.setFrequency(frequency);
    item.setNorvaneUserName(account);
    return item;
}

// An empty map, not one holding zeros: the quota cases expect it to read as 0 bytes used out of 0
// bytes.
const QVariantMap noQuota;

// Sets an environment variable for the life of a test fixture's members declared after it, so
// that the controller's destructor still sees it.
struct ScopedVariable {
    // The name is kept as a pointer and used again in the destructor, so it has to outlive the
    // object; string literals do. The destructor unsets the variable and does not bring back a
    // value it had before.
    ScopedVariable(const char* name, const QByteArray& value) : name(name) { qputenv(name, value); }
    ~ScopedVariable() { qunsetenv(name); }
    const char* name;
};

} // namespace

// One row of the title table. An empty next stands for no upcoming job, and the title is compared
// exactly, spacing and punctuation included.
struct TitleCase {
    const char* name;
    QDateTime now;
    std::optional<NorvaneScheduleItem> next;
    QString title;
};

// Names the case in test listings, instead of dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class NoticeTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(NoticeTitleTest, TheTitleSaysWhenTheNextRepeatingJobStarts) {
    const TitleCase& c = GetParam();
    // The notice is made for ownAccount in each case, so only a job carrying another account can
    // bring an account name into the title.
    const QVariantMap notice =
        DesktopNotices::noticeDictionary("Completed Successfully", noQuota, c.next, ownAccount, c.now);
    EXPECT_EQ(notice.value("Title").toString(), c.title);
}

namespace {

// By 10 March the leap day of 2028 is over, yet the cases still expect a 366-day year from this
// date: 365 days ahead reads as 12 months and 366 days as 1.0 year.
const QDateTime leapYearNow(QDate(2028, 3, 10), QTime(9, 0));

// Part units are dropped up to months: 23 h 59 min gives 23 hours, 59 min 59 s gives 59 minutes,
// and 40 days gives 1 month. Years keep one decimal, so 400 days over 365 is 1.096 and reads 1.1.
// The table has to stay below fixedNow, leapYearNow and job's default account, because globals in
// one source file are initialized from top to bottom.
const TitleCase titleCases[] = {
    {"NoNextJob", fixedNow, std::nullopt, "No scheduled backup job(s)"},
    {"OnceJobIsNoNextJob", fixedNow, job(fixedNow.addSecs(45 * 60), 0), "No scheduled backup job(s)"},
    {"SameAccountIn45Minutes", fixedNow, job(fixedNow.addSecs(45 * 60), 2),
     "Your Backup job will start in next 45 minute(s)."},
    {"OtherAccountIn3Hours", fixedNow, job(fixedNow.addSecs(3 * 3600), 1, otherAccount),
     "Backup job will start in next 3 hour(s) for the account 'ben@example.com'."},
    {"ExactlyOneHour", fixedNow, job(fixedNow.addSecs(3600), 1),
     "Your Backup job will start in next 1 hour."},
    {"JustUnderADayCountsWholeHours", fixedNow, job(fixedNow.addSecs(23 * 3600 + 59 * 60), 2),
     "Your Backup job will start in next 23 hour(s)."},
    {"PartOfAMinuteCountsAsNone", fixedNow, job(fixedNow.addSecs(59 * 60 + 59), 2),
     "Your Backup job will start in next 59 minute(s)."},
    {"UnderAMinuteIsImmediate", fixedNow, job(fixedNow.addSecs(30), 2),
     "Your Backup job will start immediately."},
    {"PastTimeIsImmediate", fixedNow, job(fixedNow.addDays(-2), 2),
     "Your Backup job will start immediately."},
    {"OneDayAndFiveMinutes", fixedNow, job(fixedNow.addDays(1).addSecs(5 * 60), 2),
     "Your Backup job will start in next 1 day."},
    {"TwentyNineDays", fixedNow, job(fixedNow.addDays(29).addSecs(23 * 3600), 4),
     "Your Backup job will start in next 29 day(s)."},
    {"FortyDaysIsOneMonth", fixedNow, job(fixedNow.addDays(40), 4),
     "Your Backup job will start in next 1 month(s) ."},
    {"YearOf365DaysOutsideALeapYear", fixedNow, job(fixedNow.addDays(400), 4),
     "Your Backup job will start in next 1.1 year(s) ."},
    {"LeapYearCounts365DaysAsMonths", leapYearNow, job(leapYearNow.addDays(365), 4),
     "Your Backup job will start in next 12 month(s) ."},
    {"YearOf366DaysInALeapYear", leapYearNow, job(leapYearNow.addDays(366), 4, otherAccount),
     "Your backup job will start in next 1.0 year(s)  for the account 'ben@example.com'."},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, NoticeTitleTest, testing::ValuesIn(titleCases),
                         [](const testing::TestParamInfo<TitleCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique within the suite, so a new row's name
                             // must be a single word such as "ExactlyOneHour".
                             return std::string(info.param.name);
                         });

// One row of the quota table. usedQuota is the percentage as the dictionary carries it, text with
// a leading space, and quotaLine is the whole second subtitle.
struct QuotaCase {
    const char* name;
    QVariantMap quota;
    QString usedQuota;
    QString quotaLine;
};

// Names the case in test listings, instead of dumping its bytes.
void PrintTo(const QuotaCase& c, std::ostream* os) {
    *os << c.name;
}

class NoticeQuotaTest : public testing::TestWithParam<QuotaCase> {};

TEST_P(NoticeQuotaTest, TheQuotaLineAndShareComeFromTheQuotaInMegabytes) {
    const QuotaCase& c = GetParam();
    const QVariantMap notice = DesktopNotices::noticeDictionary("Completed Successfully", c.quota,
                                                                std::nullopt, ownAccount, fixedNow);
    EXPECT_EQ(notice.value("UsedQuota").toString(), c.usedQuota);
    EXPECT_EQ(notice.value("Subtitle2").toString(), c.quotaLine);
}

namespace {

// Both sizes are in megabytes, so 2048 is expected to read as 2 GB in the quota line.
QVariantMap quota(double usedMb, double totalMb) {
    return {{"USEDQUOTASIZE", usedMb}, {"TOTALQUOTASIZE", totalMb}};
}

// The share is rounded to a whole percent and held between 0 and 100: 1 of 8 MB is 12.5 and gives
// 13, while 3000 of 2000 MB would be 150 and gives 100. A total of zero gives 0 instead of a
// division by zero. The line still tells the real use when it is over the quota, and its sizes are
// rounded too: 3000 MB is 2.93 GB and reads 3 GB.
const QuotaCase quotaCases[] = {
    {"AQuarter", quota(512, 2048), " 25", "Quota Information : 512 MB Out Of 2 GB"},
    {"HalfRoundsUp", quota(1, 8), " 13", "Quota Information : 1 MB Out Of 8 MB"},
    {"MoreThanTheQuotaIsAll", quota(3000, 2000), " 100", "Quota Information : 3 GB Out Of 2 GB"},
    {"NoTotalIsNone", quota(100, 0), " 0", "Quota Information : 100 MB Out Of 0 bytes"},
    {"NoQuotaDetails", noQuota, " 0", "Quota Information : 0 bytes Out Of 0 bytes"},
    {"NegativeUseCountsAsNone", quota(-5, 2048), " 0", "Quota Information : 0 bytes Out Of 2 GB"},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, NoticeQuotaTest, testing::ValuesIn(quotaCases),
                         [](const testing::TestParamInfo<QuotaCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(NoticeDictionaryTest, EveryKeyIsFilledForTheJobThatEnded) {
    const QVariantMap notice = DesktopNotices::noticeDictionary(
        "Completed Successfully", quota(512, 2048), job(fixedNow.addSecs(45 * 60), 2), ownAccount, fixedNow);
    EXPECT_EQ(notice.value("Message").toString(), "Completed Successfully");
    EXPECT_EQ(notice.value("Subtitle1").toString(), "Account Name       : anna@example.com");
    EXPECT_EQ(notice.value("Subtitle3").toString(), "Scheduled Time     : Mar 10, 2026 09:45:00 AM");
    // QVariantMap returns its keys in sorted order, so this list is alphabetical. It also fails
    // when a key is added to the notice, not just when one goes missing.
    EXPECT_EQ(notice.keys(),
              QStringList({"Message", "Subtitle1", "Subtitle2", "Subtitle3", "Title", "UsedQuota"}));
}

TEST(NoticeDictionaryTest, WithoutANextJobTheScheduledTimeIsEmpty) {
    // Having no job at all and having only a once job must give the same result: the key is
    // present and its text is empty.
    for (const auto& next :
         {std::optional<NorvaneScheduleItem>(), std::optional(job(fixedNow.addDays(1), 0))}) {
        const QVariantMap notice =
            DesktopNotices::noticeDictionary("Backup failed", noQuota, next, ownAccount, fixedNow);
        EXPECT_TRUE(notice.contains("Subtitle3"));
        EXPECT_EQ(notice.value("Subtitle3").toString(), "");
    }
}

// The controller gathers the quota file of the job's account, the Schedules archive and the
// clock; these cases go through all of them.
class NoticeControllerTest : public testing::Test {
protected:
    // The controller is a member and is therefore already constructed when the clock is fixed
    // here. The current schedule is the repeating job that has just ended, an hour before now and
    // under the account whose quota is looked up.
    void SetUp() override {
        Clock::setFixedNow(fixedNow);
        controller.gNorvaneUserName = ownAccount;
        NorvaneScheduleItem current = job(fixedNow.addSecs(-3600), 2);
        controller.gCurrentSchedule = current;
    }
    // The fixed time is set through a static call and does not go away with the fixture, so it has
    // to be taken back here.
    void TearDown() override { Clock::setFixedNow(QDateTime()); }

    // The account name is filled into the path template, so the file is the one belonging to
    // ownAccount. A failed ASSERT in here leaves only this helper, and the calling test goes on.
    void writeQuota(double usedMb, double totalMb) {
        const QString path = NorvaneDaemonController::fillTemplate(
            controller.pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath), {ownAccount});
        ASSERT_TRUE(PropertyList::write(path, quota(usedMb, totalMb)));
    }

    // Declared first because the bus address below is built from its path and because it must be
    // destroyed last, after the controller.
    TempRoot root;
    ScopedVariable consoleUser{"NORVANE_CONSOLE_USER", "anna"};
    // Whatever the machine runs, the panel's desktop notification goes nowhere.
    ScopedVariable sessionBus{"DBUS_SESSION_BUS_ADDRESS",
                              ("unix:path=" + root.path("no-session-bus")).toUtf8()};
    NorvaneDaemonController controller;
};

TEST_F(NoticeControllerTest, TheNoticeTellsTheAccountsQuotaAndTheEarliestRepeatingJob) {
    writeQuota(512, 2048);
    // The once job is the earliest, at 10 minutes, and must be passed over. The 3-hour job is
    // stored before the 45-minute one, so taking the first repeating job in the archive would give
    // the wrong title.
    ASSERT_TRUE(
        SchedulesArchive::write({job(fixedNow.addSecs(10 * 60), 0), job(fixedNow.addSecs(3 * 3600), 1),
                                 job(fixedNow.addSecs(45 * 60), 2)}));
    const QVariantMap notice = controller.notificationInfoForMessage("Completed Successfully");
    EXPECT_EQ(notice.value("Title").toString(), "Your Backup job will start in next 45 minute(s).");
    EXPECT_EQ(notice.value("Subtitle3").toString(), "Scheduled Time     : Mar 10, 2026 09:45:00 AM");
    EXPECT_EQ(notice.value("UsedQuota").toString(), " 25");
    EXPECT_EQ(notice.value("Message").toString(), "Completed Successfully");
}

TEST_F(NoticeControllerTest, OnlyOnceJobsInTheArchiveMeanNoScheduledJob) {
    ASSERT_TRUE(SchedulesArchive::write({job(fixedNow.addSecs(10 * 60), 0), job(fixedNow.addDays(2), 0)}));
    const QVariantMap notice = controller.notificationInfoForMessage("Backup failed");
    EXPECT_EQ(notice.value("Title").toString(), "No scheduled backup job(s)");
    EXPECT_EQ(notice.value("Subtitle3").toString(), "");
    // This case writes no quota file, and the notice is still made, with a share of 0.
    EXPECT_EQ(notice.value("UsedQuota").toString(), " 0");
}

TEST_F(NoticeControllerTest, APanelIsShownOnlyToAUserAtTheConsoleWithoutAContinuousBackup) {
    auto recording = std::make_unique<RecordingWindows>();
    // The reference is taken before the windows are moved into the controller, which owns them
    // from then on. It stays usable only while the controller keeps these windows.
    const QList<NoticeContent>& panels = recording->notices.shown;
    controller.setWindows(std::move(recording));
    const QVariantMap notice = DesktopNotices::noticeDictionary("Completed Successfully", quota(512, 2048),
                                                                std::nullopt, ownAccount, fixedNow);

    // A user is at the console here, so the continuous backup alone holds the panel back.
    controller.mISCDPBackupRunning = true;
    controller.showDesktopNotification(notice);
    EXPECT_TRUE(panels.isEmpty());

    controller.mISCDPBackupRunning = false;
    // With the continuous backup off, the empty console user is now the only thing that prevents
    // the panel.
    qputenv("NORVANE_CONSOLE_USER", "");
    controller.showDesktopNotification(notice);
    EXPECT_TRUE(panels.isEmpty());

    qputenv("NORVANE_CONSOLE_USER", "anna");
    controller.showDesktopNotification(notice);
    // Exactly one panel also shows that the two refused notices were dropped and not kept for
    // later.
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].title, "No scheduled backup job(s)");
    // The dictionary carries the share as the text " 25"; the panel's content holds it as a
    // number.
    EXPECT_EQ(panels[0].usedQuota, 25);
}
