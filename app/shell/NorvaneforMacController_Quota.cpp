#include "NorvaneforMacController.h"

#include "LoginController.h"
#include "QuotaDisplay.h"
#include "QuotaFile.h"
#include "QuotaRecalculation.h"
#include "TSUtility.h"

#include <QThread>
#include <QTimer>

namespace {

constexpr double kMissingTotal = 5120.0;
const QString kRecalculating = QStringLiteral("Recalculating in progress…");
const QString kRecalculationStarted = QStringLiteral("Recalculation Started");
const QString kRecalculationInProgress = QStringLiteral("Recalculation In Progress");
const QString kMayTakeTimeText =
    QStringLiteral("Recalculating quota may take some time based on your account size. The quota field will "
                   "automatically update when it is complete.");
const QString kAlreadyInProgressText = QStringLiteral(
    "Recalculation is already in progress.\n\nNote: Based on the size of your account and number "
    "of files, recalculation process may take some time. Your quota and other listings will get "
    "updated automatically on completion of recalculation.");
const QString kShouldPerformListing = QStringLiteral("Should perform listing for recalculate");
const QString kListingDone = QStringLiteral("Is listing done for recalculate");
// Below this total (megabytes) the stored total is taken for one not yet known.
constexpr double kSmallTotal = 10.0;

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
    mWindow.quotaLabel = isRecalculating() ? kRecalculating : QString::number(display.percent);
    mWindow.quotaTotal = TSUtility::formatedFileSizeAsStringWithDecimalTruncated(display.total * 1048576.0);
    mWindow.quotaUsed = TSUtility::formatedFileSizeAsString(display.used * 1048576.0);
    renderMainWindow();
}

// A classic account's figures are being recalculated while a request is out, or while the daemon
// has its database's listing for the recalculation still to make.
bool NorvaneforMacController::isRecalculating() const {
    if (mSession.mIsOrkaUser)
        return false;
    return mQuota->isScriptRunning() || (shouldUseLDB() && !ldbDetailForKey(kShouldPerformListing).toBool() &&
                                         !ldbDetailForKey(kListingDone).toBool());
}

void NorvaneforMacController::reloadQuotaDetails() {
    const QVariantMap details = getQuotaDetails();
    updateQuotaUIWithInfo(QuotaDisplay::from(details.value(QuotaFile::kTotalQuotaSize).toDouble(),
                                             details.value(QuotaFile::kUsedQuotaSize).toDouble()));
    pollBackupSetChange();
}

// The login calls this on its way to the main window: a recalculation is started once that way
// has ended, as a job of its own, so that neither its start nor its requests hold the window back.
void NorvaneforMacController::loadQuotaDetails() {
    if (isJobsInProgress())
        return;
    const QuotaFile file(pathForApplicationFile(kUserDetailsPath));
    const bool stored = file.exists() && !DictionaryFile(file.path()).read().isEmpty();
    if (stored && (file.read().used > 0 || mSession.mIsOrkaUser))
        reloadQuotaDetails();
    else
        QTimer::singleShot(0, this, [this] { recalculateQuota(false); });
}

// The storage platform's own recalculation belongs to its transfer tool; a classic account asks
// the service, and the daemon is told to recalculate as well.
void NorvaneforMacController::recalculateQuota(bool askedByUser) {
    if (isJobsInProgress()) {
        mQuota->clearScriptRunning();
        return;
    }
    if (mSession.mIsOrkaUser) {
        recalculateOrkaQuota();
        return;
    }
    const QuotaRecalculation::Account account = quotaAccount();
    if (account.quotaServer.isEmpty() || account.detailsPath.isEmpty())
        return;
    if (!askedByUser) {
        if (!mQuota->isScriptRunning()) {
            mWindow.quotaLabel = kRecalculating;
            renderMainWindow();
        }
        mQuota->recalculateAutomatically(account);
        return;
    }
    if (shouldUseLDB())
        recalculateAskedByUserWithLDB(account);
    else
        recalculateAskedByUser(account);
    mFlags.alertForQuotaError = true;
}

// The storage platform's figures come from its transfer tool. The button stays off and the
// spinner turns until the tool has answered; the tool starts a second later, once the window
// shows both.
void NorvaneforMacController::recalculateOrkaQuota() {
    if (mFlags.recalculateClicked)
        return;
    mFlags.recalculateClicked = true;
    mWindow.recalculateEnabled = false;
    mWindow.recalculateSpinning = true;
    renderMainWindow();
    QTimer::singleShot(1000, this, &NorvaneforMacController::exequotacmd);
}

// An account disconnected meanwhile is not asked for. The button comes back once the tool's
// figures are stored.
void NorvaneforMacController::exequotacmd() {
    const auto done = [this] {
        mFlags.recalculateClicked = false;
        mWindow.recalculateEnabled = true;
        mWindow.recalculateSpinning = false;
        reloadQuotaDetails();
    };
    if (mSession.mIsOrkaUser)
        mLogin->recalculateOrkaQuota(done);
    else
        done();
}

QuotaRecalculation::Account NorvaneforMacController::quotaAccount() const {
    QuotaRecalculation::Account account;
    account.quotaServer = mSession.gQuotaServerName;
    account.storageUser = currentTessaryUserName();
    account.storagePassword = currentTessaryUserPassword();
    if (isNorvaneApplication()) {
        account.accountUser = mSession.gNorvaneUserName;
        account.accountPassword = mSession.gNorvanePassword;
    }
    account.detailsPath = writablePathForApplicationFile(kUserDetailsPath);
    return account;
}

void NorvaneforMacController::recalculateAskedByUser(const QuotaRecalculation::Account& account) {
    if (mQuota->isScriptRunning()) {
        mWindow.quotaLabel = kRecalculating;
        renderMainWindow();
        showAlertSheet(kRecalculationInProgress, kAlreadyInProgressText);
        return;
    }
    showAlertSheet(kRecalculationStarted, kMayTakeTimeText);
    mQuota->runScriptForQuotaRecalculation(account);
    mWindow.quotaLabel = kRecalculating;
    renderMainWindow();
    notifyDaemonWithOpCode(QStringLiteral("quta"));
}

// The daemon recalculates from its database once the listing flags ask for it; a small stored
// total is asked of the service besides, since a database alone does not know the total.
void NorvaneforMacController::recalculateAskedByUserWithLDB(const QuotaRecalculation::Account& account) {
    if (!mQuota->isScriptRunning() &&
        (ldbDetailForKey(kShouldPerformListing).toBool() || ldbDetailForKey(kListingDone).toBool())) {
        showAlertSheet(kRecalculationStarted, kMayTakeTimeText);
        setLDBDetail(false, kShouldPerformListing);
        setLDBDetail(false, kListingDone);
        notifyDaemonWithOpCode(QStringLiteral("quta"));
    } else {
        mWindow.quotaLabel = kRecalculating;
        renderMainWindow();
        showAlertSheet(kRecalculationInProgress, kAlreadyInProgressText);
    }
    if (getQuotaDetails().value(QuotaFile::kTotalQuotaSize).toDouble() < kSmallTotal) {
        if (isNorvaneApplication()) {
            mQuota->requestTotalQuota(account);
        } else {
            if (!mQuota->isScriptRunning())
                mQuota->runScriptForQuotaRecalculation(account);
            mWindow.quotaSpinning = true;
        }
    } else {
        mWindow.quotaSpinning = false;
    }
    updateQuotaDetailsFromLDB();
}

// Only a recalculation the user asked for is worth telling of its failure, once.
void NorvaneforMacController::quotaRecalculationFailed() {
    if (isJobsInProgress() || !mFlags.alertForQuotaError)
        return;
    mFlags.alertForQuotaError = false;
    showAlertSheet(QStringLiteral("Quota Error"),
                   QStringLiteral("Unable to retrieve the quota details. Try again later."));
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

// The account's upgrade page, told who is asking (and, for brand A, how much is used).
void NorvaneforMacController::upgradeAccount() {
    if (mWindows)
        mWindows->openUrl(mLogin->linkUrl(QStringLiteral("upgradeAccount"), mSession.gNorvaneUserName));
}
