/*
 * Named menu and button commands arrive here as strings and are run from a table of lambdas, or
 * offered in turn to the remote browser, the account-change and sync controllers and the local
 * side. The rest covers what those commands lead to: preferences, rate tests, help pages, sharing,
 * menus and the ways out of the program. Sheets are asynchronous: each is announced to mSheets,
 * opened through mWindows, and answered later through sheetDidEnd with the same context string.
 * mWindows may be null, and most window work is then skipped. Changes to the shared
 * multiple-computer file pass through one queue, whose callbacks report whether the change was
 * stored.
 */
#include "NorvaneforMacController.h"

#include "AccountChangeController.h"
#include "DataTransferRateController.h"
#include "MainMenuModel.h"
#include "MultipleMacController.h"
#include "MultipleMacState.h"
#include "PreferenceController.h"
#include "RemoteBrowser.h"
#include "SnapshotSwitchJob.h"
#include "SyncController.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "UserDefaults.h"
#include "WindowPlacement.h"

#include <QHash>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// The switch-off of the snapshots as the session ends is waited for this long at the quit.
constexpr int kSnapshotDisableWaitMs = 5000;

} // namespace

void NorvaneforMacController::performAction(const QString& action) {
    // The table is rebuilt at each call and its lambdas capture this, so none of them outlives the
    // call. An action needs its exact name, the trailing colon included.
    const QHash<QString, std::function<void()>> actions = {
        {"onDisconnect:", [this] { onDisconnect(); }},
        {"onBackup:", [this] { executeBackupFrom(BackupOrigin::Button); }},
        {"onRestore:", [this] { onRestore(); }},
        {"onShare:",
         [this] {
             // With no remote selection the list must be empty rather than hold one empty string,
             // because onShare tells "nothing selected" by isEmpty().
             onShare(mSelectedRemotePath.isEmpty() ? QStringList() : QStringList{mSelectedRemotePath});
         }},
        {"CancelBackupProcess:", [this] { CancelBackupProcess(); }},
        {"onSchedulerButtonClick:", [this] { onSchedulerButtonClick(); }},
        {"scheduleBackup:", [this] { scheduleBackup(); }},
        {"automaticScheduleEdit:", [this] { closeAutomaticMessage(true); }},
        {"automaticBackupEdit:", [this] { closeAutomaticMessage(false); }},
        {"automaticMessageClose:", [this] { closeAutomaticMessage(false); }},
        {"showLog:",
         [this] {
             trace(QStringLiteral("Start of showLog:  "));
             showSessionLog();
             trace(QStringLiteral("Exit of showLog:  "));
         }},
        {"onShowLog:", [this] { showSessionLog(); }},
        {"showSessionLog:", [this] { showSessionLog(); }},
        {"showInteractiveLog:", [this] { showInteractiveLog(); }},
        {"showScheduledBackupLog:", [this] { showScheduledBackupLog(); }},
        {"sendErrorReport:", [this] { mScheduler.showErrorReport(); }},
        {"viewExcludedFiles:", [this] { viewExcludedFiles(); }},
        {"showBackupSetInfo:", [this] { showBackupSetInfo(); }},
        {"closeInfoWindow:", [this] { closeInfoWindow(); }},
        {"showBackupSetFolderSize:", [this] { showFolderSize(FolderSizeAlert::From::BackupSetRow); }},
        {"showFolderSize:", [this] { showFolderSize(FolderSizeAlert::From::TreeNode); }},
        {"showPreferencesWindow:", [this] { showPreferencesWindow(); }},
        {"orderFrontStandardAboutPanel:", [this] { showAboutWindow(); }},
        {"configureMultipleMac:", [this] { mMultipleMac->configureMultipleMac(); }},
        {"toggleMultipleMacDetails:", [this] { mMultipleMac->toggleMultipleMacDetails(); }},
        {"recalculateQuota:", [this] { recalculateQuota(true); }},
        {"upgradeAccount:", [this] { upgradeAccount(); }},
        {"terminate:", [this] { terminate(); }},
        {"pauseResume:", [this] { pauseResume(); }},
        {"showWebsite:", [this] { mWindows ? mWindows->openUrl(websiteUrl()) : void(); }},
        {"launchHelp:", [this] { openHelpPage(HelpPages::Page::Contents); }},
        {"launchVersionHistoryHelp:", [this] { openHelpPage(HelpPages::Page::VersionHistory); }},
        {"launchBandwidthHelp:", [this] { openHelpPage(HelpPages::Page::BandwidthTest); }},
        {"launchProxyHelp:", [this] { openHelpPage(HelpPages::Page::Proxy); }},
        {"getDownloadTransferRate:", [this] { startRateTest(true); }},
        {"getUploadTransferRate:", [this] { startRateTest(false); }},
    };
    const auto known = actions.constFind(action);
    // The table wins over the handlers. After it, the first handler that returns true ends the
    // chain, so the order decides who gets a name that two of them know; actionNotHandled goes out
    // only when all have refused.
    if (known != actions.constEnd())
        known.value()();
    else if (!mBrowser->performRemoteBrowserAction(action) && !mChanges->performAccountChangeAction(action) &&
             !mSync->performSyncAction(action) && !mBrowser->performSearchMenuAction(action) &&
             !performLocalSideAction(action)) {
        TSLogger::logInteractiveTrace(QString("%1 is asked for").arg(action));
        emit actionNotHandled(action);
    }
}

// The files are read again at each opening; the window's controller lives with the session's account.
// While a job runs the preferences stay closed: what they change (exclusions, the set's files, the
// schedules) is what the job reads.
void NorvaneforMacController::showPreferencesWindow() {
    if (!mWindows || mSession.gNorvaneUserName.isEmpty())
        return;
    if (isJobsInProgress()) {
        TSLogger::logInteractiveTrace(
            QStringLiteral("The preferences stay closed while a job is in progress"));
        return;
    }
    PreferenceAccount account =
        PreferenceAccount::configured(mSession.gNorvaneUserName, mSession.mIsOrkaUser, mSession.mIsNewUser);
    account.lastLoginFile = writablePathForApplicationFile(kLastUserLoginDetailsFilePath);
    // The controller is kept while the user name and the account kind stay the same. A change in
    // mIsNewUser alone doesn't make a new one.
    if (!mPreferences || mPreferences->account().user != account.user ||
        mPreferences->account().isOrka != account.isOrka) {
        // Assigning the new controller destroys the former one, so watchPreferences has to run
        // again for its replacement.
        mPreferences = std::make_unique<PreferenceController>(account);
        watchPreferences();
    }
    // The listing is handed over at each opening, to a kept controller too, and before the window
    // is shown.
    mPreferences->setRootListing(mBrowser->rootNames());
    mWindows->showPreferencesWindow(*mPreferences);
}

// Only an Orka account has a rate test, and only one runs at a time.
void NorvaneforMacController::startRateTest(bool download) {
    if (!mRateTest->canStartTest(mSession.mIsOrkaUser))
        return;
    // The account is filled from the session at each start, so a test uses the login of that
    // moment.
    OrkaQuotaCheck::Account account;
    account.toolPath = TSLocalizedString(QStringLiteral("ExecuterPathOrka"));
    account.user = currentTessaryUserName();
    account.password = currentTessaryUserPassword();
    account.server = mSession.gServerName;
    // The two flags are opposites: an account with the default key has no private key.
    account.privateKey = !mSession.isDefaultKeySet;
    if (download)
        mRateTest->getDownloadTransferRate(account);
    else
        mRateTest->getUploadTransferRate(account);
}

QUrl NorvaneforMacController::websiteUrl() const {
    return QUrl(TSLocalizedString(QStringLiteral("WebSiteAddress")));
}

// Every topic is a section of the brand's installed book, which the browser shows.
void NorvaneforMacController::openHelpPage(HelpPages::Page page) {
    if (mWindows)
        mWindows->openUrl(HelpPages::url(page, isNorvaneApplication()));
}

void NorvaneforMacController::renderMenus() {
    // Only a change in the running jobs is traced, while the menus are built again at each call.
    // Going from no job to a backup and rendering three times writes one line.
    if (const QStringList jobs = runningJobs(); jobs != mJobsShownInMenus) {
        mJobsShownInMenus = jobs;
        trace(jobs.isEmpty() ? QStringLiteral("The menus show no job in progress")
                             : "The menus show jobs in progress: " + jobs.join(QStringLiteral(", ")));
    }
    if (mWindows)
        mWindows->renderMenus(MainMenuModel::build(menuState(), isNorvaneApplication(), mSession.mIsOrkaUser,
                                                   mBrowser->recentSearches()));
}

// With nothing running the window stays and the user is asked; the "Quit" sheet decides.
void NorvaneforMacController::windowShouldClose() {
    if (!mWindows)
        return;
    // A running backup or restore is settled by a direct yes/no question, so the "Quit" sheet is
    // not opened as well.
    if (mFlags.backupRunning || mFlags.restoreRunning) {
        quitDuringRun();
        return;
    }
    SheetRequest request;
    request.context = QStringLiteral("Quit");
    request.title = applicationName();
    request.text = QStringLiteral("Do you want to quit the application?");
    request.defaultButton = QStringLiteral("No");
    request.alternateButton = QStringLiteral("Yes");
    request.critical = true;
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

// A confirmed quit during a run cancels it and ends at once, with status 1 and without storing
// the window frames.
void NorvaneforMacController::quitDuringRun() {
    const QString text = mFlags.backupRunning
                             ? QStringLiteral("Backup is in progress. Do you want to quit the application?")
                             : QStringLiteral("Restore is in progress. Do you want to quit the application?");
    // mWindows is used unchecked here; windowShouldClose has tested it, and any other caller must
    // do the same.
    if (!mWindows->askYesNo(applicationName(), text))
        return;
    CancelBackupProcess();
    emit quitRequested(1);
}

void NorvaneforMacController::onShare(const QStringList& selectedRemotePaths) {
    if (isJobsInProgress() || !mWindows)
        return;
    SheetRequest request;
    request.title = applicationName();
    request.defaultButton = QStringLiteral("OK");
    // The key is checked before the selection, so an Orka account with a private key gets this
    // notice even when nothing is selected.
    if (mSession.mIsOrkaUser && !mSession.isDefaultKeySet) {
        request.context = QStringLiteral("Private Key");
        request.text =
            QStringLiteral("Your account has been configured with private encryption key. Files/folders "
                           "sharing is allowed only for default encryption key account.");
    } else if (selectedRemotePaths.isEmpty()) {
        request.context = QStringLiteral("Nothing To Share");
        request.text = QStringLiteral("Select the file(s)/folder(s) under 'My Tessary' to share.");
    } else {
        // Sharing itself needs no sheet, so this branch returns before the common end that opens
        // one for the two refusals.
        TSLogger::logInteractiveTrace(QString("shareFiles: %1").arg(selectedRemotePaths.join(", ")));
        mBrowser->shareFiles(selectedRemotePaths);
        return;
    }
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

void NorvaneforMacController::sheetDidEnd(int returnCode, const QString& context) {
    mSheets.sheetDidEnd(returnCode, context);
}

// The switch-off of the snapshots is let reach the server before the program ends; a server
// that does not answer in a few seconds is not waited for any longer.
void NorvaneforMacController::terminate() {
    if (!shoulQuit())
        return;
    // The window frame is stored before the wait, while the main window can still be asked for it.
    NorvaneWillQuit();
    SnapshotSwitchJob* disabling = mBrowser->silentSnapshotDisable();
    if (!disabling) {
        emit quitRequested(0);
        return;
    }
    // Both the job's end and the timer call this, and the flag lets only the first through. If the
    // job goes after 1200 ms, quitRequested is sent then, and the timer at 5000 ms finds
    // mQuitRequested already true.
    const auto quit = [this] {
        if (!std::exchange(mQuitRequested, true))
            emit quitRequested(0);
    };
    // The job's destruction is watched rather than a result, so a failed switch-off lets the
    // program end as well as a successful one.
    connect(disabling, &QObject::destroyed, this, quit);
    QTimer::singleShot(kSnapshotDisableWaitMs, this, quit);
}

// An open schedule sheet holds the user's unsaved changes: they go only when the user says so.
bool NorvaneforMacController::canCloseAllWindows() {
    if (!mScheduler.isEditingSchedule())
        return true;
    // Without a window nobody can be asked, so the answer is no and the edit stays open.
    if (!mWindows ||
        !mWindows->askYesNo(applicationName(),
                            QStringLiteral("You are editing a schedule job . Do you wish to discard "
                                           "the changes and proceed ?")))
        return false;
    mScheduler.cancelSchedulerEditWindow();
    return true;
}

void NorvaneforMacController::NorvaneWillQuit() {
    if (!mWindows)
        return;
    if (const std::optional<QRect> frame = mWindows->mainWindowFrame())
        UserDefaults(UserDefaults::path()).setFrame(*frame, UserDefaults::kMainWindowPosition);
}

void NorvaneforMacController::storeProgressWindowFrame(const QRect& frame) {
    UserDefaults(UserDefaults::path()).setFrame(frame, UserDefaults::kBackupWindowPosition);
}

void NorvaneforMacController::setProgressWindowPosition(const QString& operation) {
    if (mWindows)
        mWindows->showProgressWindow(
            WindowPlacement::progressWindowTitle(isNorvaneApplication(), operation),
            UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kBackupWindowPosition));
}

// A notice the user only acknowledges, over the main window; a notice with no text is not shown.
bool NorvaneforMacController::sharedFileChangeEnded(LockAttempt outcome, const QString& error,
                                                    const QString& notDone, const QString& file) {
    // Done is the only outcome that counts as stored. Every other one is traced, but only Busy
    // also raises a notice.
    if (outcome == LockAttempt::Done)
        return true;
    trace(notDone + ": " + error);
    if (outcome == LockAttempt::Busy) {
        // settleMultipleMacChoice compares this count before and after its changes to learn
        // whether the lock stayed taken, so it must grow for each Busy outcome.
        ++mLockedSharedFileChanges;
        showAlertSheet(QStringLiteral("Busy File"), SharedFileChange::busyNotice(notDone, file));
    }
    return false;
}

// The outcome reaches the caller through then, which may be empty. It can come after this method
// has returned, so callers must not count on the file being changed by then.
void NorvaneforMacController::changeMultipleMacState(const QString& notDone, SharedFileChange::Try attempt,
                                                     std::function<void(bool stored)> then) {
    mSharedFileChanges.enqueue(
        std::move(attempt), [this, notDone, then](LockAttempt outcome, const QString& error) {
            const bool stored = sharedFileChangeEnded(outcome, error, notDone, MultipleMacState::path());
            if (then)
                then(stored);
        });
}

// An attempt that touches no file and succeeds at once serves as a marker in the queue: then runs
// when its turn comes, behind the changes queued earlier. Changes queued from inside then need a
// further marker, as settleMultipleMacChoice does. Here then must not be empty, since it is called
// unchecked.
void NorvaneforMacController::afterSharedFileChanges(std::function<void()> then) {
    mSharedFileChanges.enqueue([](QString*) { return LockAttempt::Done; },
                               [then = std::move(then)](LockAttempt, const QString&) { then(); });
}

void NorvaneforMacController::showAlertSheet(const QString& context, const QString& text) {
    if (!mWindows || text.isEmpty())
        return;
    const SheetRequest request = SheetRequest::notice(context, applicationName(), text);
    mSheets.sheetBegan(context);
    mWindows->beginSheet(request);
}
