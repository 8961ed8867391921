#include "NorvaneDaemonController.h"

#include "CDPSettings.h"
#include "Clock.h"
#include "ContinuousProtection.h"
#include "DaemonTrace.h"
#include "DateFormat.h"
#include "LoginDetails.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"
#include "ProtocolMismatch.h"
#include "QuotaFile.h"
#include "RunSummary.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <mutex>

namespace {

// More pending paths than this during a run go to the pending-path file.
constexpr qsizetype kPendingPathsInMemory = 999;
constexpr int kOldVersionExitDelayMs = 11000;

QString pendingPathFile(const QString& user) {
    return NorvaneDaemonController::fillTemplate(TSLocalizedString("CDPTempFile"), {user});
}

} // namespace

void NorvaneDaemonController::startCDPBackup() {
    const LoginDetails::Details login = lastUserLoginDetails();
    const QString user = ContinuousProtection::continuousProtectionUser(login);
    const QString orkaDetails = QDir::cleanPath(fillTemplate(TSLocalizedString("OrkaUserDetails"), {user}));
    if (user.isEmpty() || !QFileInfo::exists(orkaDetails))
        return;
    mCDPBackupFiles.append(mContinuousProtection->watch().takeChangedPaths());

    if (mIsRunning) {
        spillPendingCDPPaths(user);
        return;
    }
    if (ContinuousProtection::checkAnyScheduleJobNow()) {
        trace("Continuous backup waits: a scheduled backup is due within four minutes");
        mIsRunning = mISCDPBackupRunning = false;
        return;
    }
    // The account kind and tool change only now: a run under way (perhaps a classic account's
    // scheduled run) keeps its own.
    mIsOrkaUser = true;
    PORTNUMBER = "--port=443";
    mTessaryExecutorPath = TSLocalizedString("ExecuterPathOrka");
    trace(QString("mIsRunning: In startCDPBackup:%1").arg(int(mIsRunning)));
    takeSpilledCDPPaths(user);
    if (mCDPBackupFiles.isEmpty()) {
        trace("NO Item in mCDPBackupFiles");
        return;
    }
    mCDPBackupFiles.removeDuplicates();
    QStringList tooLarge;
    mSelectedFilePaths = ContinuousProtection::filterBackupSetForCDP(mCDPBackupFiles, &tooLarge);
    if (mSelectedFilePaths.isEmpty()) {
        trace("NO Item in mSelectedFilePaths");
        logCDPFilesTooLarge(tooLarge);
        mCDPBackupFiles.clear();
        return;
    }
    // The user's desktop session is away: the changes wait for its return.
    if (isConsoleUserNameNIL())
        return;
    mIsUseSSL = false;
    OnlineLogController::SharedOnlineLogController().setOperationStartTime(
        DateFormat::format(Clock::now(), "%m/%d/%Y %I:%M:%S %p"));
    if (!shouldExecuteBackupForUser(user)) {
        trace("shouldExecuteBackup: NO");
        return;
    }
    setUserData(login);
    trace(QString("---gNorvaneUserName:%1").arg(gNorvaneUserName));
    createLogForCDPOperation();
    if (mIsOrkaUser) {
        const QString folder = pathForApplicationFile(kScheduleBackupFolderPath);
        PrivateFolder::ensure(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        mPrivateKeyFilePath = folder + "/tskey.txt";
        tessaryExtension::saveToFile(privateKeyValueForUser(guserName), mPrivateKeyFilePath);
    }
    startCDPRunAfterAccountCheck(tooLarge);
}

// With nothing else to send no run starts: the day's continuous-backup log names the files left
// out at once, so that a change is never dropped unsaid.
void NorvaneDaemonController::logCDPFilesTooLarge(const QStringList& tooLarge) {
    if (tooLarge.isEmpty())
        return;
    chooseCDPSessionLog();
    const QString line = RunSummary::filesTooLargeLine(tooLarge);
    trace(line);
    logRunLine(line);
}

// While a run is under way the paths wait in memory; past 999 they go to the pending-path file,
// appended one per line.
bool NorvaneDaemonController::spillPendingCDPPaths(const QString& user) {
    if (mCDPBackupFiles.size() <= kPendingPathsInMemory)
        return false;
    const QString text = mCDPBackupFiles.join('\n');
    mCDPBackupFiles.clear();
    const QString path = pendingPathFile(user);
    PrivateFolder::ensure(QFileInfo(path).path());
    const QString stored = tessaryExtension::loadStringFromFile(path);
    const bool written = tessaryExtension::saveToFile(stored.isNull() ? text : stored + "\n" + text, path);
    if (!written)
        trace("The changed paths of continuous protection could not be kept in " + path);
    return written;
}

void NorvaneDaemonController::takeSpilledCDPPaths(const QString& user) {
    const QString path = pendingPathFile(user);
    if (!QFileInfo::exists(path))
        return;
    const QString text = tessaryExtension::loadStringFromFile(path);
    if (text.isNull())
        return;
    QFile::remove(path);
    for (const QString& line : text.split('\n'))
        if (!line.isEmpty())
            mCDPBackupFiles.append(line);
}

void NorvaneDaemonController::startCDPRunAfterAccountCheck(const QStringList& tooLarge) {
    mIsOrkaUser = true;
    if (isValidOrkaUser(gNorvaneUserName)) {
        mISCDPBackupRunning = mIsRunning = true;
        {
            // The run names them with its counts and counts them as not backed up.
            const std::lock_guard<std::mutex> guard(mLock);
            mSkippedLargeFiles = tooLarge;
        }
        trace("From startCDPBackup - ExecuteBackup");
        mCDPBackupFiles.clear();
        mContinuousProtection->setPreviousUser(gNorvaneUserName);
        // A continuous run belongs to no schedule item.
        gCurrentSchedule.reset();
        mISScheduleBackup = false;
        setOrkaBandwidthFileForUser(gNorvaneUserName);
        ExecuteBackup();
        return;
    }
    refuseCDPAccount();
}

// The account check failed: the server's answer says why. Changes stay pending unless the
// account is gone, so that a passing outage or maintenance loses none of them.
void NorvaneDaemonController::refuseCDPAccount() {
    isValidUserFlag = false;
    mUsedQuota = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    userNameForValidAccount = gNorvaneUserName;
    const QString answer = tessaryExtension::loadStringFromFile(pathForApplicationFile(kSchedulerLoginInfo));
    if (answer.isNull()) {
        mIsRunning = false;
        return;
    }
    if (answer.contains("account is under maintenance")) {
        logToTraceAndSessions(
            QString("Failed to login to '%1' account. Reason: Your account is under maintenance")
                .arg(gNorvaneUserName));
    } else if (ProtocolMismatch::isIn(answer)) {
        logToTraceAndSessions(
            "You are currently using an older version of the application. Download and install "
            "the latest version from " +
            TSLocalizedString("WebSiteAddress"));
        trace("sendNotificationReports C01");
        mIsRunning = false;
        QTimer::singleShot(kOldVersionExitDelayMs, this,
                           [this] { endProcessAfterFailure("protocol version mismatch"); });
        return;
    } else if (answer.contains("@ERROR: account has been cancelled")) {
        disableCDPForUser(gNorvaneUserName);
        logToTraceAndSessions(
            QString("Failed to login to '%1' account. Reason: Your account has been cancelled")
                .arg(gNorvaneUserName));
        removeFromLoggedInAccounts(gNorvaneUserName);
        trace("sendNotificationReports C02");
        mCDPBackupFiles.clear();
    } else {
        logToTraceAndSessions(
            QString("Failed to login to '%1' account. Possible reason: Ensure that you do not "
                    "have an intermittent internet connection.")
                .arg(gNorvaneUserName));
        trace("sendNotificationReports C5");
    }
    mIsRunning = false;
}

void NorvaneDaemonController::disableCDPForUser(const QString& user) {
    QString error;
    if (!CDPSettings(CDPStateFilePathForUser(user)).disable(&error))
        trace("Continuous protection was not switched off: " + error);
}
