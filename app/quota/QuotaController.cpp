#include "QuotaController.h"

#include "AccountSession.h"
#include "LoginController.h"
#include "MainWindowState.h"
#include "QuotaDisplay.h"
#include "QuotaFile.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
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

QuotaController::QuotaController(QuotaServices& services, LoginController& login,
                                 const AccountSession& session, ShellFlags& flags, MainWindowState& window)
    : mServices(services), mLogin(login), mSession(session), mFlags(flags), mWindow(window),
      mQuota(std::make_unique<QuotaRecalculation>()) {
    connect(mQuota.get(), &QuotaRecalculation::daemonRequested, this,
            [this](const QString& code) { mServices.notifyDaemonWithOpCode(code); });
    connect(mQuota.get(), &QuotaRecalculation::finished, this, [this] {
        mWindow.quotaSpinning = false;
        reloadQuotaDetails();
    });
    connect(mQuota.get(), &QuotaRecalculation::recalculationFailed, this,
            &QuotaController::quotaRecalculationFailed);
}

QVariantMap QuotaController::getQuotaDetails() const {
    const QuotaFile file(mServices.pathForApplicationFile(kUserDetailsPath));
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

QVariantMap QuotaController::updateQuotaDetails(const QVariantMap& details) {
    const QString path = mServices.writablePathForApplicationFile(kUserDetailsPath);
    if (!path.isEmpty())
        QuotaFile(path).store(QuotaFile::figure(details.value(QuotaFile::kTotalQuotaSize)),
                              QuotaFile::figure(details.value(QuotaFile::kUsedQuotaSize)));
    return getQuotaDetails();
}

bool QuotaController::isQuotaScriptRunning() const {
    return mQuota->isScriptRunning();
}

// The window may be rendered from any thread's request: on the main thread the state is set at
// once, since a blocking hand-over to the thread itself would never return.
void QuotaController::updateQuotaUIWithInfo(const QuotaDisplay& display) {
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
    mServices.renderMainWindow();
}

// A classic account's figures are being recalculated while a request is out, or while the daemon
// has its database's listing for the recalculation still to make.
bool QuotaController::isRecalculating() const {
    if (mSession.mIsOrkaUser)
        return false;
    return mQuota->isScriptRunning() ||
           (mServices.shouldUseLDB() && !mServices.ldbDetailForKey(kShouldPerformListing).toBool() &&
            !mServices.ldbDetailForKey(kListingDone).toBool());
}

void QuotaController::reloadQuotaDetails() {
    const QVariantMap details = getQuotaDetails();
    updateQuotaUIWithInfo(QuotaDisplay::from(details.value(QuotaFile::kTotalQuotaSize).toDouble(),
                                             details.value(QuotaFile::kUsedQuotaSize).toDouble()));
    mServices.pollBackupSetChange();
}

// The login calls this on its way to the main window: a recalculation is started once that way
// has ended, as a job of its own, so that neither its start nor its requests hold the window back.
void QuotaController::loadQuotaDetails() {
    if (mServices.isJobsInProgress())
        return;
    const QuotaFile file(mServices.pathForApplicationFile(kUserDetailsPath));
    const bool stored = file.exists() && !DictionaryFile(file.path()).read().isEmpty();
    if (stored && (file.read().used > 0 || mSession.mIsOrkaUser))
        reloadQuotaDetails();
    else
        QTimer::singleShot(0, this, [this] { recalculateQuota(false); });
}

// The storage platform's own recalculation belongs to its transfer tool; a classic account asks
// the service, and the daemon is told to recalculate as well.
void QuotaController::recalculateQuota(bool askedByUser) {
    if (mServices.isJobsInProgress()) {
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
            mServices.renderMainWindow();
        }
        mQuota->recalculateAutomatically(account);
        return;
    }
    if (mServices.shouldUseLDB())
        recalculateAskedByUserWithLDB(account);
    else
        recalculateAskedByUser(account);
    mFlags.alertForQuotaError = true;
}

// The storage platform's figures come from its transfer tool. The button stays off and the
// spinner turns until the tool has answered; the tool starts a second later, once the window
// shows both.
void QuotaController::recalculateOrkaQuota() {
    if (mFlags.recalculateClicked)
        return;
    mFlags.recalculateClicked = true;
    mWindow.recalculateEnabled = false;
    mWindow.recalculateSpinning = true;
    mServices.renderMainWindow();
    QTimer::singleShot(1000, this, &QuotaController::exequotacmd);
}

// An account disconnected meanwhile is not asked for. The button comes back once the tool's
// figures are stored.
void QuotaController::exequotacmd() {
    const auto done = [this] {
        mFlags.recalculateClicked = false;
        mWindow.recalculateEnabled = true;
        mWindow.recalculateSpinning = false;
        reloadQuotaDetails();
    };
    if (mSession.mIsOrkaUser)
        mLogin.recalculateOrkaQuota(done);
    else
        done();
}

QuotaRecalculation::Account QuotaController::quotaAccount() const {
    QuotaRecalculation::Account account;
    account.quotaServer = mSession.gQuotaServerName;
    account.storageUser = mServices.currentTessaryUserName();
    account.storagePassword = mServices.currentTessaryUserPassword();
    if (mServices.isNorvaneApplication()) {
        account.accountUser = mSession.gNorvaneUserName;
        account.accountPassword = mSession.gNorvanePassword;
    }
    account.detailsPath = mServices.writablePathForApplicationFile(kUserDetailsPath);
    return account;
}

void QuotaController::recalculateAskedByUser(const QuotaRecalculation::Account& account) {
    if (mQuota->isScriptRunning()) {
        mWindow.quotaLabel = kRecalculating;
        mServices.renderMainWindow();
        mServices.showAlertSheet(kRecalculationInProgress, kAlreadyInProgressText);
        return;
    }
    mServices.showAlertSheet(kRecalculationStarted, kMayTakeTimeText);
    mQuota->runScriptForQuotaRecalculation(account);
    mWindow.quotaLabel = kRecalculating;
    mServices.renderMainWindow();
    mServices.notifyDaemonWithOpCode(QStringLiteral("quta"));
}

// The daemon recalculates from its database once the listing flags ask for it; a small stored
// total is asked of the service besides, since a database alone does not know the total.
void QuotaController::recalculateAskedByUserWithLDB(const QuotaRecalculation::Account& account) {
    if (!mQuota->isScriptRunning() && (mServices.ldbDetailForKey(kShouldPerformListing).toBool() ||
                                       mServices.ldbDetailForKey(kListingDone).toBool())) {
        mServices.showAlertSheet(kRecalculationStarted, kMayTakeTimeText);
        mServices.setLDBDetail(false, kShouldPerformListing);
        mServices.setLDBDetail(false, kListingDone);
        mServices.notifyDaemonWithOpCode(QStringLiteral("quta"));
    } else {
        mWindow.quotaLabel = kRecalculating;
        mServices.renderMainWindow();
        mServices.showAlertSheet(kRecalculationInProgress, kAlreadyInProgressText);
    }
    if (getQuotaDetails().value(QuotaFile::kTotalQuotaSize).toDouble() < kSmallTotal) {
        if (mServices.isNorvaneApplication()) {
            mQuota->requestTotalQuota(account);
        } else {
            if (!mQuota->isScriptRunning())
                mQuota->runScriptForQuotaRecalculation(account);
            mWindow.quotaSpinning = true;
        }
    } else {
        mWindow.quotaSpinning = false;
    }
    mServices.updateQuotaDetailsFromLDB();
}

// Only a recalculation the user asked for is worth telling of its failure, once.
void QuotaController::quotaRecalculationFailed() {
    if (mServices.isJobsInProgress() || !mFlags.alertForQuotaError)
        return;
    mFlags.alertForQuotaError = false;
    mServices.showAlertSheet(QStringLiteral("Quota Error"),
                             QStringLiteral("Unable to retrieve the quota details. Try again later."));
}

// Brand A's warning that the quota is used up, once per opening of the main window.
void QuotaController::displayQuotaExceedOnLogin() {
    const QVariantMap details = getQuotaDetails();
    if (!mServices.isNorvaneApplication() || !mFlags.mainWindowLaunched ||
        !QuotaDisplay::isUsedUp(details.value(QuotaFile::kTotalQuotaSize).toDouble(),
                                details.value(QuotaFile::kUsedQuotaSize).toDouble()))
        return;
    mFlags.mainWindowLaunched = false;
    if (mWindows)
        mWindows->beginSheet(
            {QStringLiteral("Quota Exceeded"), mServices.applicationName(),
             QStringLiteral("You have utilized the allocated quota. For further backups, upgrade "
                            "your account."),
             QStringLiteral("Upgrade"), QStringLiteral("Cancel"), false});
}

// The account's upgrade page, told who is asking (and, for brand A, how much is used).
void QuotaController::upgradeAccount() {
    if (mWindows)
        mWindows->openUrl(mLogin.linkUrl(QStringLiteral("upgradeAccount"), mSession.gNorvaneUserName));
}
