#include "NorvaneforMacController.h"

#include "QuotaDisplay.h"
#include "QuotaFile.h"
#include "QuotaRecalculation.h"
#include "TSUtility.h"

#include <QThread>

namespace {

constexpr double kMissingTotal = 5120.0;
const QString kRecalculating = QStringLiteral("Recalculating in progress…");

} // namespace

QVariantMap NorvaneforMacController::getQuotaDetails() const {
    const QuotaFile file(pathForApplicationFile(kUserDetailsPath));
    const DictionaryFile::Contents contents = DictionaryFile(file.path()).load();
    if (contents.status != DictionaryFile::Status::Read)
        return QuotaFile::Figures().details();
    QVariantMap details = contents.values;
    details[QuotaFile::kTotalQuotaSize] = details.contains(QuotaFile::kTotalQuotaSize)
                                              ? QuotaFile::figure(details.value(QuotaFile::kTotalQuotaSize))
                                              : kMissingTotal;
    details[QuotaFile::kUsedQuotaSize] =
        std::max(0.0, QuotaFile::figure(details.value(QuotaFile::kUsedQuotaSize)));
    return details;
}

QVariantMap NorvaneforMacController::updateQuotaDetails(const QVariantMap& details) {
    const QString path = writablePathForApplicationFile(kUserDetailsPath);
    if (!path.isEmpty())
        QuotaFile(path).store(QuotaFile::figure(details.value(QuotaFile::kTotalQuotaSize)),
                              QuotaFile::figure(details.value(QuotaFile::kUsedQuotaSize)));
    return getQuotaDetails();
}

bool NorvaneforMacController::isQuotaScriptRunning() const {
    return mQuota->isScriptRunning();
}

// The window may be rendered from any thread's request: on the main thread the state is set at
// once, since a blocking hand-over to the thread itself would never return.
void NorvaneforMacController::updateQuotaUIWithInfo(const QuotaDisplay& display) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, display] { updateQuotaUIWithInfo(display); }, Qt::QueuedConnection);
        return;
    }
    mWindow.quotaPercent = display.percent;
    mWindow.quotaCritical = display.critical;
    mWindow.quotaLabel = !mSession.mIsOrkaUser && mQuota->isScriptRunning()
                             ? kRecalculating
                             : QString::number(display.percent);
    mWindow.quotaTotal = TSUtility::formatedFileSizeAsStringWithDecimalTruncated(display.total * 1048576.0);
    mWindow.quotaUsed = TSUtility::formatedFileSizeAsString(display.used * 1048576.0);
    renderMainWindow();
}

void NorvaneforMacController::reloadQuotaDetails() {
    const QVariantMap details = getQuotaDetails();
    updateQuotaUIWithInfo(QuotaDisplay::from(details.value(QuotaFile::kTotalQuotaSize).toDouble(),
                                             details.value(QuotaFile::kUsedQuotaSize).toDouble()));
}

void NorvaneforMacController::loadQuotaDetails() {
    if (isJobsInProgress())
        return;
    const QuotaFile file(pathForApplicationFile(kUserDetailsPath));
    const bool stored = file.exists() && !DictionaryFile(file.path()).read().isEmpty();
    if (stored && (file.read().used > 0 || mSession.mIsOrkaUser))
        reloadQuotaDetails();
    else
        recalculateQuota(false);
}

// The storage platform's own recalculation belongs to its transfer tool; a classic account asks
// the service, and the daemon is told to recalculate as well.
void NorvaneforMacController::recalculateQuota(bool askedByUser) {
    if (isJobsInProgress() || mSession.mIsOrkaUser) {
        trace(QStringLiteral("recalculateQuota: not now"));
        return;
    }
    QuotaRecalculation::Account account;
    account.quotaServer = mSession.gQuotaServerName;
    account.storageUser = currentTessaryUserName();
    account.storagePassword = currentTessaryUserPassword();
    if (isNorvaneApplication()) {
        account.accountUser = mSession.gNorvaneUserName;
        account.accountPassword = mSession.gNorvanePassword;
    }
    account.detailsPath = writablePathForApplicationFile(kUserDetailsPath);
    if (account.quotaServer.isEmpty() || account.detailsPath.isEmpty())
        return;
    if (!askedByUser)
        mQuota->recalculateAutomatically(account);
    else if (!mQuota->isScriptRunning()) {
        mQuota->runScriptForQuotaRecalculation(account);
        notifyDaemonWithOpCode(QStringLiteral("quta"));
    }
    mWindow.quotaLabel = kRecalculating;
    renderMainWindow();
}

// Brand A's warning that the quota is used up, once per opening of the main window.
void NorvaneforMacController::displayQuotaExceedOnLogin() {
    const QVariantMap details = getQuotaDetails();
    if (!isNorvaneApplication() || !mFlags.mainWindowLaunched ||
        !QuotaDisplay::isUsedUp(details.value(QuotaFile::kTotalQuotaSize).toDouble(),
                                details.value(QuotaFile::kUsedQuotaSize).toDouble()))
        return;
    mFlags.mainWindowLaunched = false;
    if (mWindows)
        mWindows->beginSheet(
            {QStringLiteral("Quota Exceeded"), applicationName(),
             QStringLiteral("You have utilized the allocated quota. For further backups, upgrade "
                            "your account."),
             QStringLiteral("Upgrade"), QStringLiteral("Cancel"), false});
}
