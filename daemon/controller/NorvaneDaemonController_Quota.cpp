/*
 * Connects the run to the quota service and to the size check made before an engine starts. Most
 * calls go straight to mQuota; calculateBackupDataSizeForEngine measures the data in a run of its
 * own, then checks the limit, then lets the engine start through its continuation.
 */
#include "NorvaneDaemonController.h"

#include "BackupDataSizeRun.h"

QVariantMap NorvaneDaemonController::getQuotaDetails() const {
    return mQuota.getQuotaDetails();
}

bool NorvaneDaemonController::isQuotaExceededforUser(const QString& user) const {
    return mQuota.isQuotaExceededforUser(user);
}

void NorvaneDaemonController::writeQuotaExcededDetailsToLogSendnotification() {
    mQuota.writeQuotaExcededDetailsToLogSendnotification();
}

void NorvaneDaemonController::storeUsedQuota() {
    mQuota.storeUsedQuota();
}

void NorvaneDaemonController::checkforBackupQuotaLimitForEngine(NorvaneProcessLib* engine) {
    // For these accounts mTotalAvailableQuota and bNoBackup2GBLimit, which the check receives by
    // pointer, are left as they are.
    if (mIsBusinessUser || mIsOrkaUser)
        return;
    mListFiles.checkforBackupQuotaLimitForEngine(engine == mEngineOne.get() ? 1 : 2, &mTotalAvailableQuota,
                                                 &bNoBackup2GBLimit);
}

void NorvaneDaemonController::calculateBackupDataSizeForEngine(NorvaneProcessLib* engine,
                                                               const std::function<void()>& then) {
    // Here the continuation runs before this method returns; on the other path it runs later or,
    // after an end or a cancel, not at all.
    if (!mQuota.keepsQuota())
        return then();
    BackupDataSizeRun::Request request;
    request.engine = engine == engineOne() ? 1 : 2;
    request.tool = mTessaryExecutorPath;
    request.user = currentTessaryUserName();
    request.server = gServerName;
    request.tunnel = mIsUseSSL;
    request.tunnelPort = tunnelPort();
    request.computerFolder = mIsMultipleMacBackup ? multipleMacFolder() : QString();
    request.password = gPasswordString;
    auto* run = new BackupDataSizeRun(*mRunHost, mRunProfile, this);
    // The result is ignored, so a size run that failed still leads to the limit check and the
    // start.
    connect(run, &BackupDataSizeRun::finished, this, [this, run, engine, then](bool) {
        run->deleteLater();
        // A run that ended meanwhile starts nothing; one cancelled starts no engine, and its end
        // goes on as for a start that failed.
        if (!mIsRunning)
            return;
        if (mIsBackupCancel)
            return reportEngineNotStarted(engine);
        checkforBackupQuotaLimitForEngine(engine);
        then();
    });
    run->start(request);
}
