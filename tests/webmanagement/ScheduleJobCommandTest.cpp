/*
 * Sends the site's schedule commands to the handlers and checks both the replies and what is
 * stored. A job lives in the schedules archive beside the jobs of other accounts, while the
 * cut-off and the missed-run switch live in the user defaults. SET_SCHEDULEJOB turns the site's
 * texts into these two stores, and GET_SCHEDULEJOB builds the site's form from them again. Each
 * test builds its HandlerWorld before it touches either file, then prepares the files, sends the
 * request and reads the stores directly.
 */
#include "HandlerWorld.h"

#include "ApplicationPreferences.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "UserDefaults.h"
#include "WMScheduleJob.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Schedule = QMap<QString, QString>;

// The request the tests start from and vary. It carries one mail entry without an "@", which is
// dropped on storing, and a date in the order month-day-year.
Schedule weeklySchedule() {
    return {{"STATUS", "1"},
            {"DESKTOPNOTIFICATION", "1"},
            {"CUTOFFTIME", "12:15:00 AM"},
            {"STARTMISSEDSCHJOB", "1"},
            {"MAILIDS", "a@x.test;nobody;b@y.test"},
            {"MAILNOTIFYOPTIONS", "2"},
            {"FREQUENCY", "12-14-2026 09:30:00"},
            {"SCHSELDAY", "135"}};
}

// A job that alice's requests must neither change nor report as hers. Its storage name and its
// account name differ, so that a mix-up of the two fields shows.
NorvaneScheduleItem otherAccountsJob() {
    NorvaneScheduleItem job;
    job.setUsername("bob-storage");
    job.setNorvaneUserName("bob");
    job.setEmailids("bob@z.test");
    job.setScheduleTime(QDateTime(QDate(2026, 12, 20), QTime(8, 0), Qt::LocalTime));
    return job;
}

// Creates an empty entry for alice, without which her cut-off is not stored. A failed ASSERT here
// leaves only this helper: the test is marked as failed but runs on.
void knowAlice() {
    ASSERT_TRUE(PropertyList::write(UserDefaults::path(), QVariantMap{{"alice", QVariantMap{}}}));
}

// A missing entry and an empty one both come back as an empty map.
QVariantMap aliceSettings() {
    return PropertyList::readDictionary(UserDefaults::path()).value("alice").toMap();
}

TEST(ScheduleJobCommand, AWeeklyJobIsStoredAndSentBackInTheSitesForms) {
    HandlerWorld world;
    knowAlice();
    ASSERT_TRUE(SchedulesArchive::write({otherAccountsJob()}));
    EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, weeklySchedule()),
              "<SET_SCHEDULEJOB>SUCCESS</SET_SCHEDULEJOB>");
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    ASSERT_EQ(items.size(), 2);
    // The other account's job keeps its place and its values; the new job is added behind it.
    EXPECT_EQ(items.at(0), otherAccountsJob());
    const NorvaneScheduleItem& job = items.at(1);
    EXPECT_EQ(job.frequency(), 5);
    // The site counts the days from 1 and the archive from 0, so "135" becomes 0, 2 and 4.
    EXPECT_EQ(job.selectedDaysForSchedule(), (QList<int>{0, 2, 4}));
    // The site separates addresses with semicolons and the archive with commas; "nobody" is gone.
    EXPECT_EQ(job.emailids(), "a@x.test,b@y.test");
    // The single option "2" sets both switches: mail is sent, and it is sent on failure.
    EXPECT_TRUE(job.sendEmailNotification());
    EXPECT_TRUE(job.notifyOnFailure());
    EXPECT_TRUE(job.displayDesktopNotification());
    EXPECT_EQ(job.scheduleTime(), QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::LocalTime));
    // From here on the values are not in the request; they are filled in from the account that the
    // world sets up.
    EXPECT_EQ(job.username(), "alice-storage");
    EXPECT_EQ(job.norvaneUserName(), "alice");
    EXPECT_EQ(job.password(), "scrambled");
    EXPECT_TRUE(job.isUseSSL());
    EXPECT_EQ(job.processReferenceFile(), world.accountFile("BackupsetPath"));
    // The reply is built from the stores and not echoed: the days are back at "135" and the
    // semicolons return, but "nobody" does not.
    EXPECT_EQ(
        world.body("GET_SCHEDULEJOB"),
        "<SCHEDULE><STATUS>1</STATUS><DESKTOPNOTIFICATION>1</DESKTOPNOTIFICATION><CUTOFFTIME>12:15:00 AM"
        "</CUTOFFTIME><STARTMISSEDSCHJOB>1</STARTMISSEDSCHJOB><MAILIDS>a@x.test;b@y.test</MAILIDS>"
        "<MAILNOTIFYOPTIONS>2</MAILNOTIFYOPTIONS><FREQUENCY>12-14-2026 09:30:00</FREQUENCY>"
        "<SCHSELDAY>135</SCHSELDAY></SCHEDULE>");
}

// Twelve o'clock is the edge of the twelve-hour form: 12:15 AM is stored as 0:15 and 12:15 PM
// stays 12:15, while 1:05:09 pm becomes 13:05:09. Small letters and an hour of one digit are
// accepted.
TEST(ScheduleJobCommand, TheCutOffIsATwelveHourTimeOrOff) {
    HandlerWorld world;
    knowAlice();
    const struct {
        const char* sent;
        bool enabled;
        QTime stored;
    } cases[] = {
        {"12:15:00 AM", true, QTime(0, 15)},
        {"12:15:00 PM", true, QTime(12, 15)},
        {"1:05:09 pm", true, QTime(13, 5, 9)},
        {"0", false, QTime()},
    };
    // The cases share one world and each overwrites the one before, so the closing "0" has to
    // switch off a cut-off that was on.
    for (const auto& test : cases) {
        Schedule schedule = weeklySchedule();
        schedule.insert("CUTOFFTIME", test.sent);
        EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, schedule), "<SET_SCHEDULEJOB>SUCCESS</SET_SCHEDULEJOB>")
            << test.sent;
        const ApplicationPreferences::UserSettings settings(aliceSettings());
        EXPECT_EQ(settings.isCutoffEnabled(), test.enabled) << test.sent;
        // Only the time of day is compared, and only when the cut-off is on; what is stored with a
        // disabled one is left open.
        if (test.enabled) {
            EXPECT_EQ(settings.cutoffTime().time(), test.stored) << test.sent;
        }
    }
}

TEST(ScheduleJobCommand, AnAccountThePreferencesDoNotKnowChangesOnlyTheMissedRunSwitch) {
    HandlerWorld world;
    EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, weeklySchedule()),
              "<SET_SCHEDULEJOB>SUCCESS</SET_SCHEDULEJOB>");
    // The whole dictionary is compared, which proves that no entry for alice was created: the
    // switch is stored at the top level, outside the accounts.
    EXPECT_EQ(PropertyList::readDictionary(UserDefaults::path()),
              (QVariantMap{{ApplicationPreferences::kStartMissedScheduleBackup, true}}));
}

TEST(ScheduleJobCommand, WithoutAJobTheSiteGetsTheEmptySchedule) {
    HandlerWorld world;
    // The archive is not empty here, so the reply also shows that bob's job is not taken for
    // alice's.
    ASSERT_TRUE(SchedulesArchive::write({otherAccountsJob()}));
    EXPECT_EQ(world.body("GET_SCHEDULEJOB"),
              "<SCHEDULE><STATUS>0</STATUS><DESKTOPNOTIFICATION/><CUTOFFTIME/><STARTMISSEDSCHJOB>0</"
              "STARTMISSEDSCHJOB>"
              "<MAILIDS></MAILIDS><MAILNOTIFYOPTIONS/><FREQUENCY/><SCHSELDAY/></SCHEDULE>");
}

TEST(ScheduleJobCommand, StatusZeroRemovesTheJobAndImmediateRunsNow) {
    HandlerWorld world;
    Schedule schedule = weeklySchedule();
    schedule.insert("SCHSELDAY", "Immediate");
    schedule.remove("FREQUENCY");
    // One second of slack lets a start time that was cut to whole seconds still pass the
    // comparison below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, schedule), "<SET_SCHEDULEJOB>SUCCESS</SET_SCHEDULEJOB>");
    ASSERT_EQ(SchedulesArchive::read().size(), 1);
    EXPECT_EQ(SchedulesArchive::read().at(0).frequency(), 0);
    EXPECT_GE(SchedulesArchive::read().at(0).scheduleTime(), before);
    EXPECT_TRUE(world.body("GET_SCHEDULEJOB").contains("<SCHSELDAY>Immediate</SCHSELDAY>"));
    // A removal needs no other field than the status.
    EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, {{"STATUS", "0"}}),
              "<SET_SCHEDULEJOB>SUCCESS</SET_SCHEDULEJOB>");
    EXPECT_TRUE(SchedulesArchive::read().isEmpty());
}

// A damaged archive still holds every account's jobs: the site's change is refused and the
// archive left as it is, and the site is not told that the user has no job.
TEST(ScheduleJobCommand, ADamagedArchiveIsLeftAsItIsAndNotReadAsNoJob) {
    HandlerWorld world;
    knowAlice();
    // The text breaks off inside a key, so it cannot be parsed. That must be told apart from a
    // readable archive without jobs, where the GET reply is the empty schedule.
    const QByteArray damaged = "<plist><array><dict><key>user";
    HandlerWorld::writeFile(SchedulesArchive::path(), damaged);
    EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, weeklySchedule()),
              "<SET_SCHEDULEJOB>FAILED</SET_SCHEDULEJOB>");
    EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, {{"STATUS", "0"}}),
              "<SET_SCHEDULEJOB>FAILED</SET_SCHEDULEJOB>");
    EXPECT_EQ(world.body("GET_SCHEDULEJOB"), "<FAILED>" + WMScheduleJob::kUnreadableText + "</FAILED>");
    // The file is read as plain bytes, since a parsed result could not show that the damaged text
    // is untouched.
    QFile archive(SchedulesArchive::path());
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_EQ(archive.readAll(), damaged);
    EXPECT_TRUE(aliceSettings().isEmpty()) << "nothing of the refused change is stored";
}

TEST(ScheduleJobCommand, ARunningJobIsNotChanged) {
    HandlerWorld world;
    NorvaneScheduleItem running = otherAccountsJob();
    running.setUsername("alice-storage");
    running.setNorvaneUserName("alice");
    // Status 1 marks the job as running; a new schedule and a removal are both refused while it is
    // set.
    running.setStatus(1);
    ASSERT_TRUE(SchedulesArchive::write({running}));
    for (const Schedule& schedule : {weeklySchedule(), Schedule{{"STATUS", "0"}}})
        EXPECT_EQ(world.body("SET_SCHEDULEJOB", {}, schedule),
                  "<SET_SCHEDULEJOB>FAILED:" + WMScheduleJob::kInProgressText + "</SET_SCHEDULEJOB>");
    EXPECT_EQ(SchedulesArchive::read(), QList<NorvaneScheduleItem>{running});
    // Even the missed-run switch, which is stored for an unknown account too, must not be written
    // by a refused request, so the file does not come into being.
    EXPECT_FALSE(QFileInfo::exists(UserDefaults::path()));
}

} // namespace

namespace {

// A stored job or cut-off may lack its time; the site is sent no invented one.
TEST(ScheduleJobCommand, ATimeThatIsNotStoredIsNotSent) {
    HandlerWorld world;
    ASSERT_TRUE(PropertyList::write(UserDefaults::path(),
                                    QVariantMap{{"alice", QVariantMap{{"EnableCutoffTimeKey", true}}}}));
    NorvaneScheduleItem job;
    // Only this name is set, and it is enough for the job to be found as alice's.
    job.setNorvaneUserName("alice");
    job.setScheduleTime(QDateTime());
    ASSERT_TRUE(SchedulesArchive::write({job}));
    const QString body = world.body("GET_SCHEDULEJOB");
    // A cut-off that is enabled without a time is sent as "0", the same text that the site uses
    // for off, whereas a missing start time leaves its element empty.
    EXPECT_TRUE(body.contains("<CUTOFFTIME>0</CUTOFFTIME>")) << body.toStdString();
    EXPECT_TRUE(body.contains("<FREQUENCY></FREQUENCY>")) << body.toStdString();
}

} // namespace
