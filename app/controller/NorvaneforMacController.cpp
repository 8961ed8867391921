/*
 * Builds the application's controller and keeps windows, menus and timers in step with its state.
 * The constructor makes the helpers, connects their signals and clears what an earlier run left;
 * applicationDidFinishLaunching() then brings up the login, whose signals drive the login window
 * from there on. The session, the flags and the main window's state are members passed to several
 * helpers, and menuState() reads them back together with the helpers' own answers. The windows are
 * reached through mWindows, which is null until they are set, so the code here tests it before
 * use.
 */
#include "NorvaneforMacController.h"

#include "AccountChangeController.h"
#include "BackupSet.h"
#include "BackupSetSizeListJob.h"
#include "BackupSetSizes.h"
#include "BackupSetTables.h"
#include "BandwidthThrottle.h"
#include "DataTransferRateController.h"
#include "DistributedNotificationCenter.h"
#include "IdleSource.h"
#include "InteractiveRunHost.h"
#include "LocalOutlineModel.h"
#include "LoginController.h"
#include "MultipleMacController.h"
#include "PreferenceController.h"
#include "RemoteBrowser.h"
#include "RemoteTreeModel.h"
#include "ServiceAccountRequests.h"
#include "SyncController.h"
#include "SystemIdleTimer.h"
#include "TSLogger.h"

// A QPointer becomes null by itself when the controller is destroyed, for instance by its parent,
// so sharedController() does not return a dangling pointer.
QPointer<NorvaneforMacController> NorvaneforMacController::sShared;

namespace {

constexpr int kNextScheduleIntervalMs = 5000;
constexpr int kQuotaIntervalMs = 20000;

} // namespace

NorvaneforMacController* NorvaneforMacController::sharedController() {
    return sShared.data();
}

NorvaneforMacController* NorvaneforMacController::init(DistributedNotificationCenter& center,
                                                       QObject* parent) {
    // Once a controller exists, the center and the parent of a later call are ignored.
    if (!sShared)
        sShared = new NorvaneforMacController(center, parent);
    return sShared.data();
}

// Start-up leaves nothing of an earlier run behind: no "Interactive" entry that would hold back the
// daemon's schedule, no progress shown by the monitor, no tunnel of ours.
NorvaneforMacController::NorvaneforMacController(DistributedNotificationCenter& center, QObject* parent)
    : QObject(parent), mCenter(center), mBackupSet(std::make_unique<BackupSet>(*this, mFlags)),
      mThrottle(std::make_unique<BandwidthThrottle>(mFlags)),
      mSizes(std::make_unique<BackupSetSizes>(
          [this](const QString& path, quint64 bytes) { backupSetSizeMeasured(path, bytes); })),
      mTables(std::make_unique<BackupSetTables>(*mBackupSet)),
      mAccountRequests(std::make_unique<ServiceAccountRequests>(isNorvaneApplication())),
      mLogin(std::make_unique<LoginController>(*this, *mAccountRequests)),
      mRateTest(std::make_unique<DataTransferRateController>()),
      mRunHost(std::make_unique<InteractiveRunHost>(*this)) {
    mSizeList = std::make_unique<BackupSetSizeListJob>();
    connect(mSizeList.get(), &BackupSetSizeListJob::written, this, [this](bool done, const QString& path) {
        if (!done)
            trace(QStringLiteral("The backup-set size list could not be written: ") + path);
    });
    // From here on the order of creation matters. The remote tree comes before the changes, the
    // sync and the browser that take it; the sync and the browser need the changes, and the
    // multiple-computer controller needs the browser. Moving one up would dereference a pointer
    // that is still null.
    mRemoteTree = std::make_unique<RemoteTreeModel>();
    connect(mRemoteTree.get(), &RemoteTreeModel::childrenWanted, this,
            &NorvaneforMacController::fetchFilesFromServer);
    mQuotaController = std::make_unique<QuotaController>(*this, *mLogin, mSession, mFlags, mWindow);
    mChanges = std::make_unique<AccountChangeController>(*this, mSession, mFlags, mWindow, mSheets,
                                                         mRemoteTree.get());
    mSync = std::make_unique<SyncController>(*this, *mChanges, *mLogin, mSession, mFlags, mSheets,
                                             mRemoteTree.get());
    mBrowser = std::make_unique<RemoteBrowser>(*this, mSession, mFlags, *mRemoteTree, *mChanges);
    mMultipleMac = std::make_unique<MultipleMacController>(*this, mSession, mFlags, mWindow, *mBrowser);
    connect(mBrowser.get(), &RemoteBrowser::rootListed, this,
            [this](const QStringList& names) { mMultipleMac->rootListed(names); });
    connect(mBrowser.get(), &RemoteBrowser::versionRestoreRequested, this,
            [this](const QString& list, const QString& destination, const QString& name) {
                executeVersionRestore(list, destination, name);
            });
    connect(mBrowser.get(), &RemoteBrowser::quitRequested, this, &NorvaneforMacController::quitRequested);
    // The scheduler gets functions instead of values, so it asks for the account's schedule and
    // destination when it needs them, after a login too.
    mScheduler.setSessionItem([this] { return sessionScheduleItem(); });
    followLocalFilesSelection();
    mScheduler.setDestinationRule([this](const QString& user) { return scheduleDestination(user); });
    watchScheduler();
    // Only the interval, three seconds, is set here; the constructor does not start this timer.
    mThrottleInfoTimer.setInterval(3000);
    mThrottleInfoTimer.callOnTimeout(this, [this] { mThrottle->updateBandwidthThrottleInfo(); });
    // The menus are rendered again because menuState() reports whether a rate test runs.
    connect(mRateTest.get(), &DataTransferRateController::stateChanged, this, [this] {
        if (mWindows)
            mWindows->renderBandwidthTest(mRateTest->state());
        renderMenus();
    });
    // The rate test's text is put into a LoginOutcome so that it can use the login's alert.
    // Without windows it is dropped.
    connect(mRateTest.get(), &DataTransferRateController::alertRequested, this, [this](const QString& text) {
        LoginOutcome outcome;
        outcome.alertTitle = applicationName();
        outcome.alert = text;
        outcome.buttons = {QStringLiteral("OK")};
        if (mWindows)
            mWindows->showLoginAlert(outcome);
    });
    connect(this, &NorvaneforMacController::preferenceDidChange, this,
            &NorvaneforMacController::preferenceChangedNotification);
    connect(mLogin.get(), &LoginController::stateChanged, this, &NorvaneforMacController::renderLoginWindow);
    // An alert that ends the application does so once it is read; without windows, at once.
    connect(mLogin.get(), &LoginController::alertRequested, this, [this](const LoginOutcome& outcome) {
        if (mWindows)
            mWindows->showLoginAlert(outcome);
        else if (outcome.exitStatus)
            emit quitRequested(*outcome.exitStatus);
    });
    connect(mLogin.get(), &LoginController::loginWindowFadeInRequested, this, [this](double seconds) {
        if (mWindows)
            mWindows->fadeInLoginWindow(seconds);
    });
    connect(mLogin.get(), &LoginController::keyWindowChanged, this, [this] {
        if (mWindows)
            mWindows->renderKeyWindows(mLogin->keyWindowState());
    });
    connect(mLogin.get(), &LoginController::accountListRequested, this, [this](const QStringList& accounts) {
        if (mWindows)
            mWindows->showAccountList(accounts);
    });
    TSLogger::logInteractiveTrace(QStringLiteral("Set to retry counts zero called from init function"));
    // Both timers get their intervals here, 5 and 20 seconds, but run only after
    // startNextScheduleTimer() and replaceQuotaTimer().
    mNextScheduleTimer.setInterval(kNextScheduleIntervalMs);
    mQuotaTimer.setInterval(kQuotaIntervalMs);
    connect(&mNextScheduleTimer, &QTimer::timeout, this, &NorvaneforMacController::displayNextSchedule);
    connect(&mQuotaTimer, &QTimer::timeout, this, &NorvaneforMacController::reloadQuotaDetails);
    clearInteractiveBackupStatus();
    postNotification(QStringLiteral("HideRestoreProgress"));
    cleanExecutables();
    addSheetHandlers();
    startIdleTimer();
}

// The body runs while all members still exist, so the idle timer and the two requests are stopped
// before anything they use goes. mIdleTimer is not tested for null: startIdleTimer() must have set
// it in the constructor.
NorvaneforMacController::~NorvaneforMacController() {
    mIdleTimer->invalidate();
    stopInstallationCount();
    stopSubaccountRequest();
    cleanExecutables();
}

void NorvaneforMacController::applicationDidFinishLaunching() {
    mLogin->displayLoginWindow();
    mLogin->onApplicationLaunch();
    renderMenus();
}

// The login window follows the login's state; it is shown or hidden only when that changes.
void NorvaneforMacController::renderLoginWindow() {
    // Returning before mLoginShown is updated keeps the change pending, so the first call that has
    // windows still shows the login window.
    if (!mWindows)
        return;
    const LoginWindowState& state = mLogin->state();
    mWindows->renderLoginWindow(state);
    if (state.visible == mLoginShown)
        return;
    // Stored before the window is shown or hidden, so a further state change raised by that call
    // finds the new value and does not show or hide it twice.
    mLoginShown = state.visible;
    if (state.visible)
        mWindows->showLoginWindow();
    else
        mWindows->hideLoginWindow();
    renderMenus();
}

void NorvaneforMacController::activate() {
    TSLogger::logInteractiveTrace(QStringLiteral("Activated by a second start"));
    if (mWindows)
        mWindows->raiseFrontWindow();
}

void NorvaneforMacController::manageSchedules() {
    TSLogger::logInteractiveTrace(QStringLiteral("manageSchedules: the scheduler window is asked for"));
    // The user is set before the scheduler opens, so that it shows the account logged in now; the
    // signal comes last, when the scheduler is ready.
    mScheduler.setShownUser(currentTessaryUserName());
    mScheduler.manageSchedules();
    emit manageSchedulesRequested();
}

MenuState NorvaneforMacController::menuState() const {
    MenuState state;
    state.userLoggedIn = mFlags.userLoggedIn;
    // Derived from the main window: the login window counts as visible whenever the main window is
    // not, whatever mLoginShown holds.
    state.loginWindowVisible = !mWindow.visible;
    // A switch of snapshots holds back the same commands as a running job, though
    // isJobsInProgress() is asked separately.
    state.jobsInProgress = isJobsInProgress() || mBrowser->isSwitchingSnapshots();
    state.searchRunning = mFlags.searchRunning;
    state.backupRunning = mFlags.backupRunning;
    state.restoreRunning = mFlags.restoreRunning;
    state.storagePlatformDeletion = mFlags.storagePlatformDeletion;
    state.deleteRequestRunning = mFlags.deleteRequestRunning;
    // The clean-up counts as running from its listing on, even while the syncOperation flag is not
    // set.
    state.syncCleanupRunning = mFlags.syncOperation || mSync->isListing();
    state.orkaAccount = mSession.mIsOrkaUser;
    state.rateTestRunning = mRateTest->isTestRunning();
    return state;
}

// Files one handler per sheet name; the handler gets the code the sheet ended with. Code 1 is the
// answer that acts, except for "Quit", where 0 ends the application.
void NorvaneforMacController::addSheetHandlers() {
    mSheets.setHandler(QStringLiteral("Quota Exceeded"), [this](int code) {
        // Cleared for either answer, so that a refused drag does not mark the next start as one.
        mFlags.rowDragged = false;
        if (code == 1)
            upgradeAccount();
    });
    mSheets.setHandler(QStringLiteral("Quit"), [this](int code) {
        if (code == 0)
            terminate();
    });
    mSheets.setHandler(QStringLiteral("Restore"), [this](int code) {
        if (code == 1)
            revealRestoredFile();
    });
    // On 1 the storagePlatformDeletion flag is left to the deletion that starts. Any other answer
    // clears it here, or the menus would go on reporting a deletion.
    mSheets.setHandler(QStringLiteral("Delete"), [this](int code) {
        if (code == 1)
            mChanges->startRemoteDeletion();
        else
            mFlags.storagePlatformDeletion = false;
    });
    mSheets.setHandler(QStringLiteral("Remote Error"), [this](int code) {
        if (code == 1 && mFlags.mainWindowLaunched && isNorvaneApplication())
            displayQuotaExceedOnLogin();
    });
}

void NorvaneforMacController::startNextScheduleTimer() {
    mNextScheduleTimer.start();
    // The first timeout comes only after five seconds, so the line is filled at once.
    displayNextSchedule();
}

void NorvaneforMacController::stopNextScheduleTimer() {
    mNextScheduleTimer.stop();
}

// The quota timer is replaced at each opening of the main window and runs on after a disconnect.
void NorvaneforMacController::replaceQuotaTimer() {
    // start() on a running timer begins its 20 seconds anew, so opening the window again never
    // leaves two timers asking for the quota.
    mQuotaTimer.start();
}
