/*
 * Ends a due schedule whose account check failed, without starting its backup. The entry method
 * loads the scheduler's login output, compares it with known server messages and hands the job to
 * one handler; output that matches none leads to a query of the account-status service. A refusal
 * that may pass ends with the schedule settings being posted, while an expired or cancelled
 * account loses its jobs and its place in the logged-in list. The steps share the controller's
 * members: gPasswordString must be filled before the status query, and mIsRunning is released once
 * the refusal is done.
 */
#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "DateFormat.h"
#include "LoggedInUserList.h"
#include "QuotaFile.h"
#include "ScheduleJobs.h"
#include "SchedulesArchive.h"
#include "ServiceQuery.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <chrono>

using namespace ScheduleJobs;

namespace {

constexpr int kOldVersionExitDelayMs = 11000;
constexpr std::chrono::seconds kListLockTimeout{5};

// The reply of the account-status service is one line naming the state ("Account Expired").
// An error page (HTML, or any reply of several lines) says nothing about the account.
int accountStatusFromReply(const QString& reply) {
    // Trimming comes first so that a closing newline does not count as a second line: "Account
    // Expired\n" becomes "Account Expired", splits into two words and gives 1.
    const QString text = reply.trimmed();
    if (text.isEmpty() || text.startsWith('<') || text.contains('\n'))
        return 0;
    // Whole words are compared, case included, so "expired" or "Expired." is not recognised and
    // gives 0.
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    if (words.contains(QLatin1String("Expired")))
        return 1;
    if (words.contains(QLatin1String("Cancelled")))
        return 2;
    // Zero means that no refusal state was recognised, not that the account is in order; the
    // caller then treats the refusal as an ordinary login failure.
    return 0;
}

} // namespace

// Relies on the login output still being in its file. For an Orka user only the running flag is
// released; nothing is logged, counted or removed.
void NorvaneDaemonController::refuseScheduleForFailedAccountCheck(const NorvaneScheduleItem& item) {
    if (mIsOrkaUser) {
        mIsRunning = false;
        return;
    }
    isValidUserFlag = false;
    // An account that refused the login cannot take the run's record either.
    mUploadSessionLogCalledOnce = true;
    mUsedQuota = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    userNameForValidAccount = item.username();
    const QString output = tessaryExtension::loadStringFromFile(pathForApplicationFile(kSchedulerLoginInfo));
    // The first message found decides. Empty text matches none of them and goes on to the
    // account-status query.
    if (output.contains(QLatin1String("account is under maintenance")))
        refuseScheduleForMaintenance(item);
    else if (output.contains(QLatin1String("@ERROR: protocol version mismatch")))
        refuseScheduleForOldVersion(item);
    else if (output.contains(QLatin1String("@ERROR: account has been cancelled")))
        refuseScheduleForCancelledAccount(item);
    else
        refuseScheduleByAccountStatus(item);
    // No run was started, so the flag is released here for the handlers that return; left set, it
    // would make later checks believe a run is going on.
    mIsRunning = false;
}

// Used by the handlers that remove no jobs; the two that remove the account's jobs do not call it.
void NorvaneDaemonController::endRefusedSchedule() {
    mISScheduleBackup = true;
    postScheduleSettings();
}

void NorvaneDaemonController::refuseScheduleForMaintenance(const NorvaneScheduleItem& item) {
    const QString user = item.norvaneUserName();
    logToTraceAndSessions(
        QString("Failed to login to '%1' account. Reason: Your account is under maintenance").arg(user));
    writeBackupFailureCountToFile(item, "Login Failure");
    checkBackupFailurNotification(item);
    endRefusedSchedule();
    sendNotificationReports(fillTemplate(
        TSLocalizedString(
            "Unable to connect to the server.\nReason: account '%@' is under maintenance. Try later."),
        {user}));
    trace("sendNotificationReports 01");
}

// The service refuses this version of the tool: the daemon ends and its service manager starts
// it again, so that an updated installation takes over.
void NorvaneDaemonController::refuseScheduleForOldVersion(const NorvaneScheduleItem& item) {
    const QString message =
        "You are currently using an older version of the application. Download and install the "
        "latest version from " +
        TSLocalizedString("WebSiteAddress");
    logToTraceAndSessions(message);
    checkBackupFailurNotification(item);
    endRefusedSchedule();
    sendNotificationReports(message);
    trace("sendNotificationReports 01");
    // Released before the wait and not left to the caller, because events handled in the meantime
    // can read the flag and the process is about to end.
    mIsRunning = false;
    runEventsFor(kOldVersionExitDelayMs);
    endProcessAfterFailure("protocol version mismatch");
}

// The login output names the cancellation outright, so the jobs are removed without asking the
// account-status service.
void NorvaneDaemonController::refuseScheduleForCancelledAccount(const NorvaneScheduleItem& item) {
    const QString user = item.norvaneUserName();
    logToTraceAndSessions(
        QString("Failed to login to '%1' account. Reason: Your account has been cancelled").arg(user));
    writeBackupFailureCountToFile(item, "Login Failure");
    removeJobsOfRefusedAccount(item);
    sendNotificationReports(fillTemplate(
        TSLocalizedString("Unable to connect to the server.\nReason: account '%@' has been canceled"),
        {user}));
    trace("sendNotificationReports 02");
}

void NorvaneDaemonController::refuseScheduleByAccountStatus(const NorvaneScheduleItem& item) {
    // 1 means expired and 2 cancelled, and both lead to removal; 0 goes to the login-failure
    // handler, which removes nothing itself.
    const int status = isAccountExpiredForUser(item.username());
    if (status == 0) {
        refuseScheduleForLoginFailure(item);
        return;
    }
    const QString user = item.norvaneUserName();
    const QString canceled =
        QStringLiteral("Unable to connect to the server.\nReason: account '%@' has been canceled.");
    const QString reason =
        status == 1 ? QStringLiteral("Unable to connect to the server. \nReason: account '%@' has expired.")
                    : canceled;
    logToTraceAndSessions(fillTemplate(TSLocalizedString(reason), {user}));
    logToScheduleSessions(QString("The scheduled data have been deleted from the scheduled job list due to "
                                  "login failure to '%1' account.")
                              .arg(user));
    // The time comes from gCurrentSchedule when one is set, else from the item. The pattern uses a
    // 12-hour clock, so 14:05:09 is written as 02:05:09 PM.
    logToScheduleSessions(
        QString(
            "Details of the scheduled job deleted : Backup set name : 'Backupset', Scheduled time : '%1' ")
            .arg(DateFormat::format(gCurrentSchedule ? gCurrentSchedule->scheduleTime() : item.scheduleTime(),
                                    "%b %d, %Y %I:%M:%S %p")));
    removeJobsOfRefusedAccount(item);
    sendNotificationReports(fillTemplate(TSLocalizedString(canceled), {user}));
    trace("sendNotificationReports 4");
}

void NorvaneDaemonController::refuseScheduleForLoginFailure(const NorvaneScheduleItem& item) {
    // Written first so that the schedule's details stand above the failure message in the session
    // record.
    writeScheduleDetailsToSessions();
    const QString message =
        QString("Failed to login to '%1' account. Possible reason: Ensure that you do not have an "
                "intermittent internet connection.")
            .arg(item.norvaneUserName());
    logToTraceAndSessions(message);
    writeBackupFailureCountToFile(item, "Login Failure");
    endRefusedSchedule();
    sendNotificationReports(message);
    trace("sendNotificationReports 5");
}

// The list of logged-in accounts holds the names the users log in with, so that is the name
// taken out of it, whichever check refused the account.
void NorvaneDaemonController::removeJobsOfRefusedAccount(const NorvaneScheduleItem& item) {
    QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    removeScheduleItemForUser(item.username(), stored);
    removeFromLoggedInAccounts(item.norvaneUserName());
}

void NorvaneDaemonController::removeFromLoggedInAccounts(const QString& norvaneUser) {
    // A failure is only traced: the refusal carries on, and the name stays in the list although
    // the jobs were already handled.
    QString error;
    if (!LoggedInUserList(pathForApplicationFile(kLoggedInUserNamesListPath), kListLockTimeout)
             .remove(norvaneUser, &error))
        trace("The list of logged-in accounts was not changed: " + error);
}

// Sends the name together with gPasswordString, so that member must already hold this user's
// password. An empty name is answered with 0 and no request.
int NorvaneDaemonController::isAccountExpiredForUser(const QString& user) {
    if (user.isEmpty())
        return 0;
    // The query carries the password: it goes only over TLS, to the host the other account
    // requests use, whose certificate is checked against the configured CA.
    QString error;
    const QByteArray reply = executeAsynchronousScript(
        ServiceQuery::url("https", ServiceQuery::webHost(), "/cgi-bin/get_account_status",
                          {{"user", user}, {"password", gPasswordString}}),
        &error);
    // A failed request says nothing about the account, so a network fault gives 0 and does not
    // lead to the removal of jobs.
    if (!error.isEmpty())
        return 0;
    return accountStatusFromReply(QString::fromUtf8(reply));
}
