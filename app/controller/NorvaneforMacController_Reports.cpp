/*
 * Turns the outcome of a run into log lines, a summary and one record for the account's online
 * log, and tells the user once when the quota is used up. The figures travel through mRun:
 * recordRunCounts stores the totals that sendNotificationReports later puts into the record, so it
 * has to run first. The final message decides the kind of record, and after the hand-over the
 * extended attributes and, for a backup, the previews are dealt with. Records of other operations
 * take the same account and place but get their status and start time from the online log
 * controller.
 */
#include "NorvaneforMacController.h"

#include "ComputerName.h"
#include "DaemonPreferences.h"
#include "InteractiveRunHost.h"
#include "InteractiveRunReport.h"
#include "LoginController.h"
#include "OnlineLogController.h"
#include "RunSummary.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

namespace {

const QString kHardLimitLine = QStringLiteral(
    "One or more files could not be transferred. Reason: You have exceeded the allocated quota limit. For "
    "further backups you have to upgrade your account.");
const QString kQuotaExceededLine = QStringLiteral(
    "Unable to continue the backup as your Backup set exceeded the allocated quota limit. For further "
    "backups you have to upgrade your account.");

// The storage login the record store's upload job uses, as the account is logged in now.
InteractiveRunReport::Account reportAccount(const TransferAccountSettings::Account& account) {
    // The values are matched by position, so their order has to follow the member order of
    // InteractiveRunReport::Account; two strings swapped would still compile.
    return {account.userName,     account.password,   account.serverIP,     account.port,
            account.executorPath, account.isOrkaUser, account.isDefaultKey, account.privateKeyPath};
}

} // namespace

// The run summary of the engines' figures and of what the walk left out goes into both of the
// run's logs, and the record counts what the count lines say.
void NorvaneforMacController::recordRunCounts(const TwoEngineRun::Result& result) {
    const RunSummary summary = RunSummary::logFileTransferCounts(runSummaryCounters(result));
    // Each line has two wordings, sessionText for the general session log and sessionFile for the
    // run's own file, which is skipped when the run has no path for one.
    for (const RunSummary::Line& line : summary.lines()) {
        TSLogger::logTessarySession(line.sessionText);
        if (!mRun.mSessionFilePath.isEmpty())
            TSLogger::writeSessionLog(line.sessionFile, mRun.mSessionFilePath);
    }
    // The totals are taken back from the summary rather than from the result, so the record agrees
    // with the lines just logged even where the summary adjusted a figure.
    mRun.mTotalFileCount = summary.counters().totalFileCount;
    mRun.mSuccessCount = summary.counters().successCount;
}

RunSummary::Counters NorvaneforMacController::runSummaryCounters(const TwoEngineRun::Result& result) const {
    RunSummary::Counters counters;
    // A restore may already have cleared its running flag when its counts are asked for, so the
    // mark that it ended counts as well; without it the figures would be reported as a backup's.
    const bool restore = mFlags.restoreRunning || mRun.endedRestore;
    counters.operation = restore ? RunSummary::Operation::Restore : RunSummary::Operation::Backup;
    counters.totalFileCount = result.filesListed;
    counters.successCount = result.filesSent;
    counters.failureCount = mRun.mFailureCount;
    counters.verificationFailedCount = mRun.verificationFailedCount;
    const TwoEngineRun* run = mRunHost->run();
    // The host may have no run, in which case the in-sync count is 0 and the enumeration counts as
    // incomplete.
    counters.fileInSyncCount = run ? int(run->outputState().mTotalSyncFileList.size()) : 0;
    counters.filesEnumerationComplete = run && run->isWalkComplete();
    counters.accountUnderMaintenance = mRun.mAccountUnderMaintananceErrFlag;
    counters.skippedLinks = mRun.mSkippedLinks;
    counters.skippedFiles = mRun.mSkippedFiles;
    counters.skippedSpecialFiles = mRun.mSkippedSpecialFiles;
    counters.filesExcluded = mRun.mISFileExcluded;
    const DaemonPreferences::Settings preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).readOrDefaults();
    // The throttle is reported for backups only, as two texts: the rate while the computer is in
    // use first, the other rate second. When it is off, or for a restore, the field keeps its
    // default.
    if (!restore && preferences.isBandwidthThrottleEnabled())
        counters.bandwidthThrottle = {QString::number(preferences.bandwidthThrottleWhileInUse()),
                                      QString::number(preferences.bandwidthThrottleOtherwise())};
    return counters;
}

// One record per run: the first final message of a run is the one the account lists.
void NorvaneforMacController::sendNotificationReports(const QString& message) {
    trace(QString("sendNotificationReports: %1").arg(message));
    if (!mRun.mXattrOnce)
        return;
    // The flag falls before any work is done, so a further message for this run is traced and then
    // ignored, along with the attribute and preview steps below.
    mRun.mXattrOnce = false;
    RunReport::Run run;
    // One reading of the clock serves the whole record and its upload, and stands in for the start
    // time when the run has no valid one; start and end are then the same moment.
    run.now = QDateTime::currentDateTime();
    run.userName = mSession.gNorvaneUserName;
    run.computerName = ComputerName::name();
    run.message = RunReport::shownMessage(message);
    run.failureWords = InteractiveRunReport::failureWords();
    // The kind is read from the message as shown, not as received, so shownMessage has to come
    // first; optype and the preview step both follow from this kind.
    run.kind = InteractiveRunReport::kindOf(run.message);
    run.startTime = RunReport::timeStamp(mRun.scheduleStartTime.isValid() ? mRun.scheduleStartTime : run.now);
    run.totalFileCount = mRun.mTotalFileCount;
    run.successCount = mRun.mSuccessCount;
    // What the walk left out is counted on its own: it makes the record no full success, never a
    // failure.
    run.failureCount = mRun.mFailureCount;
    run.leftOutCount = mRun.unlistedFileCount();
    run.operationSessionFile = mRun.mSessionFilePath;
    run.optype = InteractiveRunReport::optype(run.kind);
    // An exceeded quota overrides the operation type found from the message. If the engines' state
    // has bNoBackup2GBLimit set, the record is typed as a backup and carries the quota text; if it
    // is not set, or there is no run, the quota is marked silent and the type is left empty.
    if (isQuotaExceeded()) {
        const TwoEngineRun* engines = mRunHost->run();
        const bool withText = engines && engines->outputState().bNoBackup2GBLimit;
        run.quota = withText ? RunReport::Quota::ExceededWithText : RunReport::Quota::ExceededSilent;
        run.optype = withText ? InteractiveRunReport::optype(RunReport::Kind::Backup) : QString();
    }
    const InteractiveRunReport::Place place{writablePathForApplicationFile(kRootUserFolder),
                                            mRun.mFolderNameForMultiplePCBackup, run.computerName};
    // A failed hand-over is traced and nothing more: the attribute and preview steps still run,
    // and the cleared flag means the record is not tried again from here.
    if (!InteractiveRunReport::upload(OnlineLogController::SharedOnlineLogController(),
                                      RunReport::record(run), reportAccount(runTransferAccount()), place,
                                      run.now))
        trace(QStringLiteral("The run's record could not be handed over for its upload"));
    // A restore looks for the extended attributes of the paths it brought back and stops here, so
    // the preview steps are reached by other kinds of run only.
    if (mRun.endedRestore || mFlags.restoreRunning) {
        searchXattributesIn(mRun.paths);
        return;
    }
    backupXattributes();
    // A cancel ends everything the run started: its previews are not uploaded after it.
    if (run.kind == RunReport::Kind::Backup && mRun.mIsBackupCancel)
        mRunHost->thumbnails().discard();
    else if (run.kind == RunReport::Kind::Backup)
        mRunHost->thumbnails().upload();
}

TransferAccountSettings::Account NorvaneforMacController::runTransferAccount() {
    // Built anew from the session at each call, so a record is uploaded with the login in force
    // when it is sent, not the one the run began with.
    TransferAccountSettings::Account account;
    account.userName = currentTessaryUserName();
    account.password = currentTessaryUserPassword();
    account.serverIP = mSession.gServerName;
    account.port = loginControllerObject().portNumber();
    account.executorPath = mSession.mTessaryExecutorPath;
    account.isOrkaUser = mSession.mIsOrkaUser;
    account.isDefaultKey = mSession.isDefaultKeySet;
    account.privateKeyPath = QStringLiteral("privatekey");
    return account;
}

// The record of an operation that is not a run, with the status and start time the record store
// kept for it.
void NorvaneforMacController::sessionLogsUploadWithOperationsDetails(const QVariantMap& details) {
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    RunReport::Operation operation;
    operation.now = QDateTime::currentDateTime();
    operation.userName = mSession.gNorvaneUserName;
    operation.computerName = ComputerName::name();
    // Status, start time and session file are read from the shared controller, so they have to be
    // set there before this is called; the details map supplies the operation type alone.
    operation.status = online.operationStatus();
    operation.optype = details.value(QStringLiteral("opType")).toString();
    operation.startTime = online.operationStartTime();
    operation.operationSessionFile = online.OperationSessionFile();
    const InteractiveRunReport::Place place{writablePathForApplicationFile(kRootUserFolder),
                                            mRun.mFolderNameForMultiplePCBackup, operation.computerName};
    // The record is stored through the same account and place as a run's, and a failure is
    // likewise only traced.
    if (!InteractiveRunReport::store(online, RunReport::operationRecord(operation),
                                     reportAccount(runTransferAccount()), place))
        trace(QStringLiteral("The operation's record could not be handed over for its upload"));
}

// The quota lines go into both of the run's logs once, whichever of them comes first.
void NorvaneforMacController::writeHardLimitDetailsToLogSendnotification() {
    writeQuotaLineOnce(kHardLimitLine);
}

void NorvaneforMacController::writeQuotaExcededDetailsToLogSendnotification() {
    writeQuotaLineOnce(kQuotaExceededLine);
}

void NorvaneforMacController::writeQuotaLineOnce(const QString& line) {
    // One flag serves both quota lines. If the hard limit line is written first, a later call with
    // the quota exceeded line returns here, with no second log entry and no second sheet.
    if (mRun.isUpdatedquotaDetailsMsg)
        return;
    mRun.isUpdatedquotaDetailsMsg = true;
    // The line is logged before the window check, so a run without a window layer still leaves the
    // reason in its logs.
    logRunLine(line);
    if (!mWindows)
        return;
    SheetRequest request;
    // The context both identifies the sheet to mSheets and is the key its title is looked up with,
    // so changing this text affects the two together.
    request.context = QStringLiteral("Quota Exceeded");
    request.title = TSLocalizedString(request.context);
    request.text = TSLocalizedString(
        QStringLiteral("You have utilized the allocated quota. To continue the backup of your data, click "
                       "the 'Upgrade' button to upgrade your account."));
    request.defaultButton = TSLocalizedString(QStringLiteral("Upgrade"));
    request.alternateButton = TSLocalizedString(QStringLiteral("Cancel"));
    // The context is registered before the sheet is shown, so mSheets already knows of it when the
    // user answers.
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}
