#include "NorvaneforMacController.h"

#include "RunReport.h"
#include "SyncController.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"

// Brand B has no storage account of its own: its storage name and password are the account's.
QString NorvaneforMacController::currentTessaryUserName() const {
    return isNorvaneApplication() ? mSession.guserName : mSession.gNorvaneUserName;
}

void NorvaneforMacController::setCurrentTessaryUserName(const QString& name) {
    mSession.guserName = isNorvaneApplication() ? name : mSession.gNorvaneUserName;
}

QString NorvaneforMacController::currentTessaryUserPassword() const {
    return isNorvaneApplication() ? mSession.gPasswordString : mSession.gNorvanePassword;
}

void NorvaneforMacController::setCurrentTessaryUserPassword(const QString& password) {
    mSession.gPasswordString = isNorvaneApplication() ? password : mSession.gNorvanePassword;
}

// The tunnel of one system release could not be used; the rule is kept for the release's
// version text, which no Linux system gives.
void NorvaneforMacController::setSSLFlag(bool on) {
    mSession.mIsSSL = on && !TSUtility::MacOSVersionWithBugfix().startsWith(QLatin1String("10.8"));
}

QString NorvaneforMacController::currentUseSSLState() const {
    return mSession.mIsSSL ? QStringLiteral("YES") : QStringLiteral("NO");
}

void NorvaneforMacController::setOrkaUserStatus(bool orka, bool error) {
    mSession.mIsOrkaUser = orka;
    mSession.mIsOrkaUserError = error;
    setExecuterPath();
}

void NorvaneforMacController::setExecuterPath() {
    mSession.mTessaryExecutorPath = TSLocalizedString(
        mSession.mIsOrkaUser ? QStringLiteral("ExecuterPathOrka") : QStringLiteral("ExecuterPath"));
}

// A classic account over SSL reaches the server through the local end of the tunnel.
QString NorvaneforMacController::currentTessaryUserAtServer() const {
    if (!mSession.mIsOrkaUser && mSession.mIsSSL)
        return QString("%1@localhost::%2").arg(currentTessaryUserName(), QStringLiteral("tessary"));
    return QString("%1@%2::%3")
        .arg(currentTessaryUserName(), mSession.gServerName, QStringLiteral("tessary"));
}

QString NorvaneforMacController::currentTessaryUserAtServerForScheduler() const {
    return QString("%1@%2::tessary").arg(currentTessaryUserName(), mSession.gServerName);
}

// A restore waiting for its snapshot roots' listing counts: it starts once the listing comes. A
// sync clean-up counts from its explanation to the end of its delete: a quit or a disconnect then
// asks first, and no other job, listing or quota reload starts between what it listed and what it
// deletes.
bool NorvaneforMacController::isJobsInProgress() const {
    return !runningJobs().isEmpty();
}

QStringList NorvaneforMacController::runningJobs() const {
    const std::pair<bool, const char*> jobs[] = {
        {mFlags.backupRunning, "backup"},
        {mFlags.restoreRunning, "restore"},
        {mFlags.isDisconnecting, "disconnect"},
        {mFlags.searchRunning, "search"},
        {!mSnapshotChildren.isNull(), "snapshot listing"},
        {mSync->isListing(), "sync listing"},
        {mFlags.syncOperation, "sync"},
    };
    QStringList running;
    for (const auto& [on, name] : jobs)
        if (on)
            running << QString::fromLatin1(name);
    return running;
}

int NorvaneforMacController::FindOperationStatus(const RunReport::Files& files) {
    return RunReport::operationStatus(files);
}

// Up to an hour anything goes; beyond, each further hour (rounded) wants another gigabyte.
bool NorvaneforMacController::checkEstimatedTimeRange(double size, double hours) {
    constexpr double kGigabyte = 1073741824.0;
    if (hours > 0 && hours <= 1.0)
        return true;
    for (int k = 2; k <= 12; ++k)
        if (hours > k - 0.5 && hours <= k + 0.5)
            return size >= (k - 1) * kGigabyte;
    return false;
}
