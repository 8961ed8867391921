// Failed scheduled runs counted per user, the notice after the chosen number of days, and the
// error report it sends.
#include "BackupFailureNotice.h"
#include "Clock.h"
#include "DaemonTestApp.h"
#include "ErrorReport.h"
#include "FailureNoticeService.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"

#include <QDir>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

// The time of the first failure, from which both the rule tests and the fixture count their days.
const QDateTime kFirst(QDate(2026, 3, 1), QTime(9, 0, 0));

// The days reported are the larger of the count and the days since the first failure, so a count
// of 1 after ten days gives 10. A count of 0 never leads to a notice, however long ago the first
// failure was. Once the threshold is reached the state is reset even if nothing is shown, as with
// 150 days or with nobody at the console.
TEST(FailureRules, TheNoticeComesWhenTheCountOrTheDaysReachTheThreshold) {
    const struct {
        int count;
        qint64 daysAgo;
        int threshold;
        bool console;
        bool show;
        bool reset;
        qint64 days;
    } cases[] = {
        {7, 7, 7, true, true, true, 7},        // seven later failures
        {1, 10, 7, true, true, true, 10},      // one more failure ten days after the first
        {0, 10, 7, true, false, false, 0},     // only the first failure
        {6, 6, 7, true, false, false, 0},      // not yet
        {150, 150, 7, true, false, true, 150}, // beyond what the notice shows
        {7, 7, 7, false, false, true, 7},      // nobody at the console
        {3, 3, 3, true, true, true, 3},        // the user's own threshold
    };
    for (const auto& check : cases) {
        const QVariantMap state{
            {"BackuoFailCount", check.count}, {"BackupFailUser", "alice"}, {"ScheduleTime", kFirst}};
        const auto decision = BackupFailureNotice::decide(state, "alice", check.threshold,
                                                          kFirst.addDays(check.daysAgo), check.console);
        EXPECT_EQ(decision.show, check.show) << check.count << " " << check.daysAgo;
        EXPECT_EQ(decision.reset, check.reset) << check.count << " " << check.daysAgo;
        EXPECT_EQ(decision.days, check.days) << check.count << " " << check.daysAgo;
    }
    // Nine failures over nine days would pass the threshold of 7, but they belong to "bob", so a
    // decision made for "alice" must not reset them.
    const QVariantMap other{{"BackuoFailCount", 9}, {"BackupFailUser", "bob"}, {"ScheduleTime", kFirst}};
    EXPECT_FALSE(BackupFailureNotice::decide(other, "alice", 7, kFirst.addDays(9), true).reset);
}

// Two hours after 23:00 it is already the next date, yet no whole day has passed, so the result is
// 0. A full 24 hours gives 1. An end before the start gives 0, not a negative number.
TEST(FailureRules, DaysAreWholeDaysNotCalendarDates) {
    const QDateTime lateEvening(QDate(2026, 3, 1), QTime(23, 0));
    EXPECT_EQ(BackupFailureNotice::wholeDaysSince(lateEvening, lateEvening.addSecs(2 * 3600)), 0);
    EXPECT_EQ(BackupFailureNotice::wholeDaysSince(lateEvening, lateEvening.addSecs(24 * 3600)), 1);
    EXPECT_EQ(BackupFailureNotice::wholeDaysSince(lateEvening, lateEvening.addDays(-3)), 0);
}

// The last message picks the layout. "Login Failure" puts three line breaks before the sentence
// and adds no reason, an empty message adds the stock explanation, and any other message is itself
// appended as the reason.
TEST(FailureRules, TheNoticeTextsFollowTheMessage) {
    const QString days =
        "The scheduled backup has not taken place for the past 7 day(s) for the account 'alice'.";
    EXPECT_EQ(BackupFailureNotice::mainText(7, "alice", "Login Failure"), "\n\n\n" + days);
    EXPECT_EQ(
        BackupFailureNotice::mainText(7, "alice", ""),
        days + "\n\nThe most common reason for a scheduled backup not to take place is that the computer is "
               "shut down at the time of schedule.");
    EXPECT_EQ(BackupFailureNotice::mainText(7, "alice", "Network Error"), days + "\n\nNetwork Error");
    EXPECT_EQ(BackupFailureNotice::windowTitle(true, "alice"), "Norvane Username : alice");
    EXPECT_EQ(BackupFailureNotice::windowTitle(false, "alice"), "Tessary Username : alice");
}

class FailureNotice : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        // Makes the user running the tests the one at the console, as a notice is shown only when
        // somebody is there. TearDown removes the variable again, because the environment is
        // shared by the whole process.
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        item.setNorvaneUserName("alice");
        item.setUsername("alice");
        item.setScheduleTime(kFirst);
        // The plain pointer is taken before the move, since `recording` is empty afterwards. The
        // controller then owns the windows, and the tests only look at them through `windows`.
        auto recording = std::make_unique<RecordingWindows>();
        windows = recording.get();
        controller.setWindows(std::move(recording));
    }
    void TearDown() override {
        Clock::setFixedNow(QDateTime());
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    QString stateFile() const {
        return NorvaneDaemonController::fillTemplate(
            controller.pathForApplicationFile(NorvaneDaemonController::kBackupFailCountFilePath), {"alice"});
    }
    // Sets the clock first, so that the failure is recorded as happening at `when`. The clock
    // stays there for a check that follows.
    void failOn(const QDateTime& when, const QString& message = "Network Error") {
        Clock::setFixedNow(when);
        controller.failureNotices().writeBackupFailureCountToFile(item, message);
    }
    bool noticeShown() const { return windows->failure.noticeShown; }

    // Declared before the controller, so it is built earlier and destroyed later than the
    // controller that works with it.
    TempRoot root;
    NorvaneDaemonController controller;
    RecordingWindows* windows = nullptr;
    NorvaneScheduleItem item;
};

// The failure at 09:00 and the one an hour later leave the count at 0. Each later failure, a
// minute past a further whole day, adds one: after day 6 the count is 6 and nothing is shown,
// after day 7 it is 7 and the notice appears. The checks made on the days between must not disturb
// the count.
TEST_F(FailureNotice, AFirstFailureAndSevenMoreOnLaterDaysShowTheNoticeWithSeven) {
    failOn(kFirst);
    failOn(kFirst.addSecs(3600));
    EXPECT_EQ(PropertyList::readDictionary(stateFile()).value("BackuoFailCount").toInt(), 0)
        << "a failure within a day of the first is not counted";
    for (int day = 1; day <= 7; ++day) {
        failOn(kFirst.addDays(day).addSecs(60));
        if (day < 7) {
            controller.failureNotices().checkBackupFailurNotification(item);
            EXPECT_FALSE(noticeShown()) << day;
        }
    }
    controller.failureNotices().checkBackupFailurNotification(item);
    ASSERT_TRUE(noticeShown());
    EXPECT_EQ(windows->failure.title, "Norvane Username : alice");
    EXPECT_TRUE(windows->failure.mainText.startsWith("The scheduled backup has not taken place for the past "
                                                     "7 day(s) for the account 'alice'.\n\nNetwork Error"));

    // Showing the notice starts the counting afresh: the count is 0 again and the time of the
    // first failure is gone, while the user's name stays.
    const QVariantMap state = PropertyList::readDictionary(stateFile());
    EXPECT_EQ(state.value("BackuoFailCount").toInt(), 0);
    EXPECT_FALSE(state.contains("ScheduleTime"));
    EXPECT_EQ(state.value("BackupFailUser"), "alice");
}

// Both the recording of a new failure and the check for a notice must leave the file alone. The
// whole dictionary is compared, so even an added key would fail the test.
TEST_F(FailureNotice, AStateOfAnotherUserIsLeftAloneAndShowsNothing) {
    // The folder is made by hand because the state is written here directly, before the service
    // has run.
    QDir().mkpath(QFileInfo(stateFile()).path());
    const QVariantMap other{{"BackuoFailCount", 9}, {"BackupFailUser", "bob"}, {"ScheduleTime", kFirst}};
    PropertyList::write(stateFile(), other);
    failOn(kFirst.addDays(9));
    controller.failureNotices().checkBackupFailurNotification(item);
    EXPECT_FALSE(noticeShown());
    EXPECT_EQ(PropertyList::readDictionary(stateFile()), other);
}

TEST_F(FailureNotice, TheSchedulerLinkDoesNothingForAUserWithoutAJob) {
    // The link acts on the user named in this field, so it is set by hand here, without a notice
    // having been opened. As "alice" has no job, following the link must not even create a state
    // file.
    controller.failureNotices().backupFailedUserName = "alice";
    controller.failureNotices().viewScheduleDetails();
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
    EXPECT_FALSE(controller.failureNotices().isScheduleExistForBackupFailedUser("alice"));
}

TEST_F(FailureNotice, TheReportFormIsForTheNoticesUserWithTheBrandsSubject) {
    // Has to come first: it gives the service the user whose name the form then carries. The next
    // call only opens the form and sends nothing.
    controller.failureNotices().initializeBackupFailuerWindowDetails(item, 7, "");
    controller.failureNotices().sendErorReportFromFailurMessage();
    const RecordingFailureNotice& notice = windows->failure;
    EXPECT_TRUE(notice.formShown);
    EXPECT_EQ(notice.form.userName, "alice");
    EXPECT_EQ(notice.form.subject, "Norvane for Mac user feedback");
    EXPECT_EQ(notice.nameLabel, "Norvane Username:");
}

TEST_F(FailureNotice, AFormThatFailsItsCheckIsNotSentAndTheUserIsToldWhy) {
    controller.failureNotices().initializeBackupFailuerWindowDetails(item, 7, "");
    controller.failureNotices().sendErorReportFromFailurMessage();
    // Plays the part of the user filling in the open form. The message is valid, so the address
    // alone causes the alert, and the form stays open for it to be corrected.
    windows->failure.form.email = "not an address";
    windows->failure.form.message = "help";
    controller.failureNotices().sendErrorReport();
    EXPECT_EQ(windows->failure.alerts, QStringList{"Provide a valid email address"});
    EXPECT_FALSE(windows->failure.sending);
    EXPECT_TRUE(windows->failure.formShown);
}

// An empty address and a malformed one get different alerts. A message of blanks, tabs and line
// breaks counts as empty. No alert at all, std::nullopt, means that the form may be sent.
TEST(ErrorReportForm, TheFormIsCheckedBeforeItIsSent) {
    const struct {
        const char* email;
        const char* message;
        std::optional<QString> alert;
    } cases[] = {
        {"", "help", QString("Enter an email address ")},
        {"not an address", "help", QString("Provide a valid email address")},
        {"alice@example.test", " \n\t", QString("Enter your feedback/query.")},
        {"alice@example.test", "help", std::nullopt},
    };
    for (const auto& check : cases) {
        ErrorReport::Form form;
        form.email = check.email;
        form.message = check.message;
        EXPECT_EQ(ErrorReport::validationAlert(form), check.alert) << check.email;
    }
}

TEST(ErrorReportForm, TheReportHoldsTheFormTheQuotaAndTheFiveLogsInOrder) {
    ErrorReport::Form form{"alice", "alice@example.test", "555", "T-1", "subject", "It failed"};
    ErrorReport::Context context;
    context.version = "0.1";
    context.systemName = "Debian GNU/Linux";
    context.systemVersion = "12.0.0";
    context.totalQuota = 2048;
    // A negative value must not reach the report, which gives the used space as 0 MB.
    context.usedQuota = -3;
    // The position in this list decides the heading: the first entry comes under the daemon
    // session log and the fifth under the monitor trace log.
    context.logs = {"daemon session", "interactive session", "interactive trace", "daemon trace", "monitor"};
    context.releaseDate = "12 Dec 2026";
    const QString text = ErrorReport::reportText(form, context);
    EXPECT_TRUE(
        text.startsWith("<<< USER FEEDBACK FROM NORVANE FOR MAC version 0.1 >>>\n"
                        "User's Operating System: Debian GNU/Linux \nOS Version: 12.0.0\n"
                        "Norvane for Mac Username: alice \nUser's Quota: 2048 MB\nUser's Used Space: 0 MB\n"
                        "User's e-mail address: (alice@example.test) \n"));
    const qsizetype session =
        text.indexOf("-------------- Daemon Session Log ----------\n\ndaemon session\n");
    const qsizetype monitor = text.indexOf("-------------- Monitor Trace Log ----------\n\nmonitor\n");
    // indexOf returns -1 for a missing section, so the two comparisons prove both that the
    // sections are there and that they come in this order.
    EXPECT_GT(session, 0);
    EXPECT_GT(monitor, session);
    EXPECT_TRUE(text.endsWith("Release Date : 12 Dec 2026\n" + QString(96, '*') + "\n"));
}

TEST(ErrorReportForm, TheRequestCarriesTheReportAsOneMultipartPartInUtf16) {
    ErrorReport::Form form{"alice", "al+ice@example.test", "", "", "Norvane for Mac user feedback", "x"};
    // Mixes characters outside ASCII with a line break and the beginning of the boundary, to show
    // that the text passes through unchanged and does not end the part early.
    const QString text = QString::fromUtf8("report ü € \r\n--0xD not a boundary");
    const SynchronousWrapper::Request request =
        ErrorReport::request("127.0.0.1:8443", "support@norvane.example", form, text);
    // The plus sign in the address has to become %2B, because a bare plus in a query is commonly
    // read as a space. Blanks are written as %20 and the at sign as %40.
    EXPECT_EQ(request.url.toString(QUrl::FullyEncoded),
              "https://127.0.0.1:8443/cgi-bin/Notify_unicode?EMAIL=support%40norvane.example&"
              "SUBJECT=Norvane%20for%20Mac%20user%20feedback&user_email=al%2Bice%40example.test");
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.headers.contains({"Content-Type", "multipart/form-data; boundary=0xDlIjInVeXcJmZ"}));
    EXPECT_TRUE(request.headers.contains({"User-Agent", "Norvane  For Mac"}));
    const QByteArray head =
        "--0xDlIjInVeXcJmZ\r\nContent-Disposition: form-data; name=\"errorreport\"\r\n\r\n";
    const QByteArray tail = "\r\n--0xDlIjInVeXcJmZ--\r\n";
    ASSERT_TRUE(request.body.startsWith(head));
    ASSERT_TRUE(request.body.endsWith(tail));
    // What remains between head and tail is the report itself. The two ASSERTs above must hold
    // first, or the cut would fall in the wrong place.
    const QByteArray part = request.body.mid(head.size(), request.body.size() - head.size() - tail.size());
    // This decoder goes by a byte order mark if there is one, and otherwise assumes the byte order
    // of the host. The mark does not appear in the decoded text, so the comparison holds with or
    // without it.
    QStringDecoder utf16(QStringDecoder::Utf16);
    EXPECT_EQ(QString(utf16(part)), text);
}

} // namespace
