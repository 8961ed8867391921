// The e-mail report of a run (its body, subject and form) and the power action after a run for
// which the machine was woken.
#include "Clock.h"
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "OnlineLogController.h"
#include "PropertyList.h"
#include "TempRoot.h"

#include <QDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Tests fill the controller's fields directly, as a finished run of alice's job would leave them,
// and then ask it for the report or the power action. The clock stands at 10:30:00, the job is
// scheduled for 10:00:00, and the run lasts from 10:00:05 to 10:29:59, so the times in the
// expected texts are exact.
class RunReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        // The variable belongs to the whole process, so TearDown has to remove it again.
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        Clock::setFixedNow(QDateTime(QDate(2026, 3, 14), QTime(10, 30, 0)));
        NorvaneScheduleItem item;
        item.setNorvaneUserName("alice");
        item.setUsername("alice");
        item.setEmailids("alice@example.test");
        item.setScheduleTime(QDateTime(QDate(2026, 3, 14), QTime(10, 0, 0)));
        item.setSendEmailNotification(true);
        controller.gCurrentSchedule = item;
        controller.gNorvaneUserName = "alice";
        controller.isValidUserFlag = true;
        controller.scheduleStartTime = QDateTime(QDate(2026, 3, 14), QTime(10, 0, 5));
        controller.scheduleFinishTime = QDateTime(QDate(2026, 3, 14), QTime(10, 29, 59));
    }
    void TearDown() override {
        // A run's end message starts the upload of its record, which reads the configuration
        // tables: left running, it read them after the process had freed them at exit.
        OnlineLogController::SharedOnlineLogController().waitForUploads();
        // A null date-time replaces the fixed one, so the next test does not inherit 10:30.
        Clock::setFixedNow(QDateTime());
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    // Declared before the controller, so it is constructed first and destroyed last: the
    // controller does not outlive the folder it works in.
    TempRoot root;
    NorvaneDaemonController controller;
};

// The fields of a form body as a standard form decoder reads them.
QMap<QString, QString> decodedForm(const QByteArray& body) {
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        fields.insert(QString::fromLatin1(pair.left(equals)),
                      QUrl::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return fields;
}

TEST_F(RunReportTest, TheCountsOfARunGoIntoTheBodyAndTheSubject) {
    controller.mRun.mTotalFileCount = 10;
    controller.mRun.mSuccessCount = 7;
    controller.mRun.mFileInSyncCount = 1;
    controller.mRun.mFailureCount = 2;
    // The 9 is the files that needed a transfer: 10 considered less 1 in sync, which here equals 7
    // backed up plus 2 failed.
    EXPECT_EQ(controller.emailReportSubject(),
              "Scheduled backup email notification [alice] [Backed up file(s): 7 of 9]");
    const QString body = controller.emailReportBody(" completed, one or more files could not be backed up.");
    EXPECT_TRUE(body.startsWith("        \nDear Norvane for Mac User (alice),\n        \n"));
    // This time is the job's scheduled one, 10:00:00; the start time checked next is the run's
    // own, five seconds later.
    EXPECT_TRUE(
        body.contains("Backup for 'Backup set', scheduled at time : 03/14/2026 10:00:00 AM    completed, "
                      "one or more files could not be backed up.\n        \n"));
    EXPECT_TRUE(body.contains("Backup Start Time : 03/14/2026 10:00:05 AM \nBackup End Time : 03/14/2026 "
                              "10:29:59 AM \n"));
    EXPECT_TRUE(body.contains("Number of files considered for backup: 10 file(s) \n"
                              "Number of files backed up now: 7 file(s) \n"
                              "Number of files not transferred: 2  file(s)"
                              "Number of files found to be in sync: 1  file(s) \n"));
    EXPECT_TRUE(body.contains("Regards, \nNorvane for Mac Support \n"));
    EXPECT_FALSE(body.contains("Log Extract"));

    // With no file backed up, the subject drops the bracket with the counts altogether.
    controller.mRun.mSuccessCount = 0;
    EXPECT_EQ(controller.emailReportSubject(), "Scheduled backup email notification [alice]");
}

// More files transferred and in sync than the run counted leave none that failed, never a negative
// number of them.
TEST_F(RunReportTest, TheCountLinesLeaveTheBodyNoNegativeCount) {
    // The count lines go to the session file, so it needs a path before logFileTransferCounts()
    // runs.
    controller.mSessionFilePath = root.path("session.log");
    controller.mRun.mTotalFileCount = 10;
    controller.mRun.mSuccessCount = 9;
    controller.mRun.mFailureCount = 1;
    for (const char* path : {"/home/alice/a", "/home/alice/b", "/home/alice/c"})
        controller.mTotalSyncFileList.insert(path, 10.0);
    // This call has to precede the body, because it works out the failure count anew: 10 counted
    // less 9 backed up less 3 in sync is -2, which becomes 0 and replaces the 1 set above. The
    // body then leaves out its line for files not transferred.
    controller.logFileTransferCounts();
    EXPECT_EQ(controller.mRun.mFailureCount, 0);
    EXPECT_FALSE(controller.emailReportBody(" completed.").contains("not transferred"));
}

TEST_F(RunReportTest, ANetworkFailureIsToldInWordsAndTheLogExtractFollowsWhenAsked) {
    NorvaneScheduleItem item = *controller.gCurrentSchedule;
    item.setSendLogExtract(true);
    controller.gCurrentSchedule = item;
    controller.mSessionFilePath = root.path("session.log");
    QFile session(controller.mSessionFilePath);
    session.open(QIODevice::WriteOnly);
    session.write("line one\nline two\n");
    // Closing flushes the two lines to disk before the body reads the file by its path.
    session.close();
    // This exact text is a key: the body replaces it with a full sentence, whereas other outcome
    // texts go in as passed.
    const QString body = controller.emailReportBody("network Error");
    EXPECT_TRUE(body.contains("   Unable to establish connection with the server.\n"));
    EXPECT_TRUE(body.endsWith("\n-------------- Log Extract ----------\n\nline one\nline two\n\n"));
}

TEST_F(RunReportTest, TheFormCarriesEveryCharacterOfTheReportUnderItsFieldNames) {
    // The text mixes the form's own separators with "%41" and "%26", which would come back as "A"
    // and "&" if the percent sign itself were not escaped. Tab, line ends and multi-byte letters
    // have to survive as well.
    const QString body = QString::fromUtf8("a & b = c; 1+1 %41 %26 100%\n\tünï €\r\n");
    const QByteArray form =
        NorvaneDaemonController::emailReportForm("a@x.test,b@y.test", "Subject [alice]", body);
    EXPECT_TRUE(form.startsWith("EMAIL="));
    EXPECT_EQ(form.count('&'), 2) << "only the separators of the three fields";
    const QMap<QString, QString> fields = decodedForm(form);
    // QMap sorts its keys, so this checks the names of the fields and not their order in the form.
    EXPECT_EQ(fields.keys(), (QStringList{"CONTENT", "EMAIL", "SUBJECT"}));
    EXPECT_EQ(fields.value("CONTENT"), body);
    EXPECT_EQ(fields.value("EMAIL"), "a@x.test,b@y.test");
    EXPECT_FALSE(form.contains('+')) << "a plus a form decoder would read as a blank";
}

TEST_F(RunReportTest, AJobThatMailsOnFailureOnlyStaysQuietAfterAGoodRun) {
    NorvaneScheduleItem item = *controller.gCurrentSchedule;
    item.setNotifyOnFailure(true);
    controller.gCurrentSchedule = item;
    controller.isFailureMessage = false;
    controller.mRun.mFailureCount = 0;
    EXPECT_FALSE(controller.mayMailReport());
    // One failed file is enough to allow the mail, though isFailureMessage is still false.
    controller.mRun.mFailureCount = 1;
    EXPECT_TRUE(controller.mayMailReport());
    // The job's mail switch outranks the failure rule: the failure count is still 1 here.
    item.setSendEmailNotification(false);
    controller.gCurrentSchedule = item;
    EXPECT_FALSE(controller.mayMailReport());
}

TEST_F(RunReportTest, AReportIsSentOncePerRunAndNotForTheRunsOwnEndMessages) {
    controller.memailNotify = true;
    // Both end messages return before the report is marked as sent, so they do not use up the
    // run's one report.
    controller.sendNotificationReports("Backup failed.");
    EXPECT_FALSE(controller.mSentOnce);
    controller.sendNotificationReports("Backup completed successfully.");
    EXPECT_FALSE(controller.mSentOnce);
    controller.mSentOnce = true;
    controller.sendNotificationReports(" completed");
    EXPECT_TRUE(controller.memailNotify) << "the second call of a run sends nothing";
}

QString powerSettings() {
    return HostPaths::mapMacPath("/Library/Preferences/SystemConfiguration/com.apple.PowerManagement.plist");
}

TEST_F(RunReportTest, AWokenRunPutsTheMachineBackToSleepUnlessItNeverSleepsOnMains) {
    controller.power().mDidMachineWakeUp = true;
    controller.power().sleepAfterWokenRun();
    ASSERT_NE(controller.power().mSleepAfterRunTimer, nullptr)
        << "no settings: the machine goes back to sleep";
    EXPECT_TRUE(controller.power().mSleepAfterRunTimer->isActive());
    // The interval is in milliseconds: the machine gets 40 seconds before it sleeps.
    EXPECT_EQ(controller.power().mSleepAfterRunTimer->interval(), 40000);
    EXPECT_FALSE(controller.power().mDidMachineWakeUp);
    // Stopped by hand, so that a timer found active after the next call could only come from that
    // call.
    controller.power().mSleepAfterRunTimer->stop();

    QDir().mkpath(QFileInfo(powerSettings()).path());
    // A "System Sleep Timer" of 0 under "AC Power" means the machine never sleeps on mains.
    PropertyList::write(
        powerSettings(),
        QVariantMap{{"Custom Profile", QVariantMap{{"AC Power", QVariantMap{{"System Sleep Timer", 0}}}}}});
    controller.power().mDidMachineWakeUp = true;
    controller.power().sleepAfterWokenRun();
    EXPECT_FALSE(controller.power().mSleepAfterRunTimer->isActive());

    controller.power().sleepAfterWokenRun();
    EXPECT_FALSE(controller.power().mSleepAfterRunTimer->isActive()) << "a run the machine was not woken for";
}

} // namespace
