/*
 * Runs the schedule check, readReferenceFile, against a stored job list, a prepared login output
 * and a local status page, then reads back the jobs, the logs and the logged-in accounts. The
 * clock is fixed at 10:45 on 4 March 2026, so a job of 10:40 that day is due and one of 12:20 is
 * still ahead. Jobs, replies and state files have to be in place before the check is called. The
 * cases cover a refused login, an account over its quota, a session to be resumed, and an
 * interactive backup that holds the job back.
 */
#include "ScheduleDispatchFixture.h"

#include "TSLogger.h"
#include "TestChild.h"

#include <thread>

// The account check before a dispatch, and the wait for the same user's interactive backup.
namespace {

// --- Refused jobs ---

struct RefusalCase {
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const RefusalCase& testCase, std::ostream* out) { *out << testCase.name; }
    // What the login check gets to read. It can settle the account's fate by itself, whatever the
    // status page says.
    QString loginOutput;
    QByteArray statusReply;
    QByteArray statusType;
    // Whether alice loses her jobs and her place among the logged-in accounts, or keeps both and
    // has the due job moved on.
    bool accountJobsRemoved;
    QString sessionLine;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one the fixture already has.
class ScheduleRefusal : public ScheduleDispatchTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ScheduleRefusal, OnlyACancelledOrExpiredAccountLosesItsJobs) {
    const RefusalCase& refusal = GetParam();
    // Lies on the next day, so the check has no reason to move it, and the whole job can be
    // compared afterwards.
    const NorvaneScheduleItem bobJob = job("bob", at(2026, 3, 5, 8, 0), Daily);
    store(
        {job("alice", at(2026, 3, 4, 10, 40), Daily), job("alice", at(2026, 3, 4, 12, 20), Hourly), bobJob});
    setLoggedInAccounts("alice\nbob\n");
    setLoginOutput(refusal.loginOutput);
    statusPage.setReply(refusal.statusReply, refusal.statusType);

    controller->readReferenceFile();

    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(sessionLog().contains(refusal.sessionLine)) << sessionLog().toStdString();
    EXPECT_EQ(storedJobOf("bob", Daily), bobJob);
    // Both of alice's jobs go, also the hourly one that was not due yet. Bob's job and his login
    // stay.
    if (refusal.accountJobsRemoved) {
        EXPECT_FALSE(storedJobOf("alice", Daily).has_value());
        EXPECT_FALSE(storedJobOf("alice", Hourly).has_value());
        EXPECT_EQ(loggedInAccounts(), "bob\n");
        return;
    }
    ASSERT_TRUE(storedJobOf("alice", Daily).has_value());
    // The refused job is not tried again today: from 10:40 on 4 March it moves to the same time on
    // 5 March, and status 0 leaves it waiting for that time.
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
    // A job of the account still ahead keeps its time.
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 12, 20));
    EXPECT_EQ(loggedInAccounts(), "alice\nbob\n");
}

// A plain connection failure says nothing about the account, so with this output the reply of the
// status page decides.
const QString kFailedLogin = "rsync: failed to connect to storage: Connection refused (111)";
const QString kLoginFailureLine =
    "Failed to login to 'alice' account. Possible reason: Ensure that you do not have an "
    "intermittent internet connection.";
const QString kDeletedLine = "The scheduled data have been deleted from the scheduled job list due to login "
                             "failure to 'alice' account.";

// The first four cases share one login failure and differ in the status reply; the last two get
// the reply Account Active and differ in the login output. A cancellation found in either place
// removes the jobs. The HTML page contains the word Expired but is not a status line, so it must
// not cost the user the jobs; neither must maintenance or an unreachable server.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScheduleRefusal,
    ::testing::Values(
        RefusalCase{"ExpiredAccount", kFailedLogin, "Account Expired\n", "text/plain", true, kDeletedLine},
        RefusalCase{"CancelledAccount", kFailedLogin, "Account Cancelled\n", "text/plain", true,
                    kDeletedLine},
        RefusalCase{"ErrorPageNamingExpiry", kFailedLogin,
                    "<html><head><title>Session Expired</title></head><body>Expired</body></html>",
                    "text/html", false, kLoginFailureLine},
        RefusalCase{"ActiveAccountUnreachable", kFailedLogin, "Account Active\n", "text/plain", false,
                    kLoginFailureLine},
        RefusalCase{"CancelledInTheLoginCheck", "@ERROR: account has been cancelled", "Account Active\n",
                    "text/plain", true,
                    "Failed to login to 'alice' account. Reason: Your account has been cancelled"},
        RefusalCase{"AccountUnderMaintenance", "@ERROR: account is under maintenance", "Account Active\n",
                    "text/plain", false,
                    "Failed to login to 'alice' account. Reason: Your account is under maintenance"}),
    caseName<RefusalCase>);

TEST_F(ScheduleDispatchTest, JobSavedByAnotherProgramDuringTheAccountCheckIsKept) {
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    refuseLogin();
    const NorvaneScheduleItem added = job("carol", at(2026, 3, 6, 7, 30), Weekly);
    // Runs while the status page is being asked, which is after the check has read the jobs.
    // Writing that earlier list back as a whole would drop carol's job.
    statusPage.setWhileAsked([&added] {
        SchedulesArchive::update([&added](QList<NorvaneScheduleItem>& items) {
            items.append(added);
            return true;
        });
    });

    controller->readReferenceFile();

    // Makes sure that the account was really asked about, since carol's job is added only during
    // that request.
    ASSERT_EQ(statusPage.statusRequests(), 1);
    EXPECT_EQ(storedJobOf("carol", Weekly), added);
    // The check's own change has to reach the archive as well, beside the job added meanwhile.
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));
}

// A line names the account the user signed in with, whatever thread writes it and in whatever
// letter case the storage user and the module stand in it.
TEST_F(ScheduleDispatchTest, SessionLinesNameTheDispatchedAccountFromAnyThread) {
    const QString line = "rsync://TSAlice@storage::TESSARY/home/tsALICE: auth failed";
    // No job has been dispatched yet, so only the module name is replaced in this line and the
    // storage user stays as written.
    TSLogger::logDaemonSession(line);
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    // A refused login is enough here: the account is known from the dispatch on, not only after a
    // successful login.
    refuseLogin();

    controller->readReferenceFile();
    // Writes from a thread that never took part in the dispatch, so an account name kept per
    // thread would be missing here. The join makes sure the line is written before the log is
    // read.
    std::thread([&line] { TSLogger::logDaemonSession(line); }).join();

    const QString log = sessionLog();
    EXPECT_TRUE(log.contains("rsync://TSAlice@storage::norvane/home/tsALICE: auth failed"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("rsync://alice@storage::norvane/home/alice: auth failed")) << log.toStdString();
}

TEST_F(ScheduleDispatchTest, AccountStatusIsReadFromTheServiceStatusLine) {
    // Holds characters with a meaning of their own in a query string, and one outside ASCII, so
    // that a password sent without encoding would show in the request line.
    controller->gPasswordString = "p&a=s+s#\u00fc";
    struct Reply {
        QByteArray text;
        int status;
    };
    // 1 stands for expired, 2 for cancelled and 0 for anything else. The last two replies contain
    // the words Account Expired, but inside markup or on a second line, and so count as 0.
    const Reply replies[] = {{"Account Expired\n", 1},
                             {"Account Cancelled\n", 2},
                             {"Account Active\n", 0},
                             {"Account Under Maintenance\n", 0},
                             {"Invalid password.\n", 0},
                             {"<HTML><BODY>Account Expired</BODY></HTML>\n", 0},
                             {"Internal error\nAccount Expired\n", 0}};
    for (const Reply& reply : replies) {
        statusPage.setReply(reply.text);
        EXPECT_EQ(controller->isAccountExpiredForUser("ts alice"), reply.status) << reply.text.toStdString();
    }
    // Also guards the call of first() below, which must not be made on an empty list.
    ASSERT_FALSE(statusPage.requestLines().isEmpty()) << "asked over TLS";
    EXPECT_TRUE(plainPage.requestLines().isEmpty()) << "the password never travels over plain HTTP";
    // The space in the user name becomes %20. In the password & = + # become %26 %3D %2B %23, and
    // the u with two dots becomes its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(statusPage.requestLines().first(),
              "GET /cgi-bin/get_account_status?user=ts%20alice&password=p%26a%3Ds%2Bs%23%C3%BC HTTP/1.1");

    // Counted first to show that an empty user name gives 0 without a request being sent.
    const qsizetype asked = statusPage.requestLines().size();
    EXPECT_EQ(controller->isAccountExpiredForUser(""), 0);
    EXPECT_EQ(statusPage.requestLines().size(), asked);
}

TEST_F(ScheduleDispatchTest, AccountOverItsQuotaHasItsPassedJobsMovedOnUnrun) {
    // The path holds the placeholder %@ for the account name; replace() fills it in within details
    // itself.
    QString details = controller->pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath);
    // 95 used of 100 already counts as over the limit, so the stop comes before the quota is full.
    PropertyList::write(details.replace("%@", "alice"),
                        QVariantMap{{"TOTALQUOTASIZE", 100.0}, {"USEDQUOTASIZE", 95.0}});
    // An hour and 45 minutes past at 10:45, so too late to be started.
    const NorvaneScheduleItem bobJob = job("bob", at(2026, 3, 4, 9, 0), Daily);
    store(
        {job("alice", at(2026, 3, 4, 10, 40), Daily), job("alice", at(2026, 3, 4, 12, 20), Hourly), bobJob});
    // The login succeeds, so the quota is the only thing left to stop the run.
    acceptLogin();

    controller->readReferenceFile();

    EXPECT_FALSE(sessionLog().contains("Details of Scheduled data"));
    EXPECT_TRUE(sessionLog().contains("You have exceeded the allocated quota limit."));
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 12, 20));
    // The other account's passed job is moved on by the check as usual, not by the quota stop.
    EXPECT_EQ(storedJobOf("bob", Daily)->scheduleTime(), at(2026, 3, 5, 9, 0));
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
}

// A run interrupted by the user's logout goes on in its own session log when the daemon,
// started afresh, dispatches that account's job again.
TEST_F(ScheduleDispatchTest, InterruptedRunSessionIsResumedByTheAccountsNextDispatch) {
    // The name carries an earlier start, 09:00, so a session newly opened at 10:45 could not be
    // mistaken for it.
    const QString session = root.path("Sessions/Schedule 03-04-2026-09-00-00");
    const QString logoutState = controller->pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath);
    // What the logout left behind: the system user, the account whose run was cut off and the
    // session log it was writing.
    PropertyList::write(logoutState, QVariantList{QVariantMap{{"UserName", HostPaths::userName()},
                                                              {"BackupProgressState", true},
                                                              {"NorvaneUser", "alice"},
                                                              {"Session", session}}});
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    acceptLogin();

    controller->readReferenceFile();

    EXPECT_EQ(controller->mSessionFilePath, session);
    EXPECT_TRUE(
        tessaryExtension::loadStringFromFile(session).contains("Successfully logged on to 'alice' account"));
    // The entry is used up by the dispatch. If the session stayed in it, a later run would be
    // written into the same old log.
    const QVariantMap entry = PropertyList::read(logoutState).toList().value(0).toMap();
    EXPECT_FALSE(entry.contains("Session"));
    EXPECT_FALSE(entry.contains("NorvaneUser"));
    EXPECT_FALSE(entry.value("BackupProgressState").toBool());
}

// --- The same user's interactive backup ---

// One test for both answers, so that no other test's stand-in application is running while the
// first check expects none.
TEST_F(ScheduleDispatchTest, JobWaitsForTheSameUsersInteractiveBackupOnlyWhileTheApplicationRuns) {
    store({job("alice", at(2026, 3, 4, 10, 40), Daily)});
    acceptLogin();
    // Names alice as busy with an interactive backup in both halves of the test. Only the running
    // application differs between them.
    PropertyList::write(controller->pathForApplicationFile(NorvaneDaemonController::kApplicationStatusPath),
                        QVariantMap{{"Interactive", "alice"}});
    const QString started = "Successfully logged on to 'alice' account";
    const QString deferred =
        "Schedule backup will be set to next frequency as an interactive backup is in progress.";

    controller->readReferenceFile();

    EXPECT_EQ(sessionLog().count(started), 1) << "without the application the run goes ahead";
    EXPECT_FALSE(daemonTrace().contains(deferred));
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 40));

    // A process with the application's name, which has to be alive during the second check.
    TestChild application(installSleeper(root, "bin/norvane"), {"norvane", "30"});
    ASSERT_TRUE(application.started());
    // The first run moved the job to 10:40 on 5 March. Five minutes after that it is due again, so
    // only the interactive backup can hold it back.
    Clock::setFixedNow(at(2026, 3, 5, 10, 45));

    controller->readReferenceFile();

    // Still the one login of the first half: the second check starts nothing, yet moves the job on
    // by a day.
    EXPECT_EQ(sessionLog().count(started), 1);
    EXPECT_TRUE(daemonTrace().contains(deferred));
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 6, 10, 40));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
}

} // namespace
