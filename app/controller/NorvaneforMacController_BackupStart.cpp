#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "BackupSetTotals.h"
#include "BandwidthThrottle.h"
#include "Clock.h"
#include "ComputerName.h"
#include "DaemonPreferences.h"
#include "DateFormat.h"
#include "FolderNameRule.h"
#include "InteractiveRunHost.h"
#include "InteractiveThumbnails.h"
#include "LoginController.h"
#include "MultipleMacChoice.h"
#include "MultipleMacController.h"
#include "MultipleMacState.h"
#include "OperationStatusFile.h"
#include "PrivateFolder.h"
#include "ProgressFigures.h"
#include "QuotaFile.h"
#include "RemoteTreeModel.h"
#include "SchedulerState.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr int kBackupOperation = 1;
const QString kBackupInProgress = QStringLiteral("Backup is in progress...");

void flushedTrace(const QString& line) {
    TSBackupProgressLogger::progressLogger().logInteractiveTrace(line, true);
}

// The paths of the top rows the remote outline shows now, as the names of a listing.
QStringList topRowsOf(const RemoteTreeModel* tree) {
    QStringList rows;
    if (tree)
        for (const TreeNode::Ptr& node : tree->root()->children())
            rows << node->nodePath();
    return rows;
}

} // namespace

// Every check that stops leaves the run idle: nothing is started and no status entry is left but
// those the step names. The set is saved before the tunnel starts, so that a set that cannot be
// saved starts no process either. The multiple-computer state the run backs up with is settled
// first; while another program holds its file's lock, the start goes on from the event loop once
// it is let go, and a lock that stays taken leaves the run unstarted, as the user is told.
NorvaneforMacController::BackupStart
NorvaneforMacController::executeBackupFrom(BackupOrigin origin, const QStringList& draggedPaths) {
    if (isJobsInProgress()) {
        trace(QStringLiteral("Exit of ExecuteBackup: a job is in progress"));
        return BackupStart::JobRunning;
    }
    if (mBackupStartWaiting) {
        trace(QStringLiteral("Exit of ExecuteBackup: a start waits for the multiple-computer file"));
        return BackupStart::JobRunning;
    }
    if (origin == BackupOrigin::Button)
        mEncryptionFailureCount = 0;
    resetProgressForBackup();
    if (!shouldExecuteBackup())
        return BackupStart::ScheduleKept;
    mRun = {};
    saveBackupSetForSizeCalculation();
    mRun.scheduleStartTime = Clock::now();
    auto started = std::make_shared<std::optional<BackupStart>>();
    auto waited = std::make_shared<bool>(false);
    mBackupStartWaiting = true;
    settleMultipleMacChoice([this, origin, draggedPaths, started, waited](bool locked) {
        mBackupStartWaiting = false;
        if (locked) {
            trace(QStringLiteral("Exit of ExecuteBackup: the multiple-computer file stayed locked"));
            *started = BackupStart::FileLocked;
        } else if (*waited && !mFlags.userLoggedIn) {
            trace(QStringLiteral("Exit of ExecuteBackup: the session ended while the start waited"));
            *started = BackupStart::LoggedOut;
        } else {
            *started = continueBackupFrom(origin, draggedPaths);
        }
    });
    if (started->has_value())
        return **started;
    *waited = true;
    return BackupStart::AwaitingSharedFile;
}

NorvaneforMacController::BackupStart
NorvaneforMacController::continueBackupFrom(BackupOrigin origin, const QStringList& draggedPaths) {
    readMultipleMacChoice();
    prepareProgressWindow();
    takeQuotaAtStart();
    if (isQuotaExceeded()) {
        showQuotaExceededSheet();
        trace(QStringLiteral("Exit of ExecuteBackup"));
        return BackupStart::QuotaExceeded;
    }
    if (isJobsInProgress()) {
        trace(QStringLiteral("Exit of ExecuteBackup: a job is in progress"));
        return BackupStart::JobRunning;
    }
    nameSessionFile(kBackupOperation);
    const bool dragged = origin == BackupOrigin::DraggedRows;
    mRun.paths = dragged ? draggedPaths : mBackupSet->selectedFilePaths();
    if (!dragged && mRun.paths.isEmpty()) {
        showEmptyBackupSetSheet();
        trace(QStringLiteral("Exit of ExecuteBackup: due to no files/folders in backupset"));
        clearInteractiveBackupStatus();
        return BackupStart::EmptySet;
    }
    openMultipleMacFolder();
    deleteProcessFileList();
    trace(QStringLiteral("Start of ExecuteBackup"));
    killPreviousTessaryIntRsyncExcutables();
    cleanupLogFiles();
    const std::optional<DaemonPreferences::Settings> preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).read();
    setSSLFlag(preferences && preferences->useSSL());
    mRun.mIsSSL = mSession.mIsSSL;
    if (!mBackupSet->saveBackupSet()) {
        trace(QStringLiteral("Exit of ExecuteBackup"));
        return BackupStart::SetNotSaved;
    }
    startTunnelForRun();
    flushedTrace(QStringLiteral("BS4"));
    loadBackupDefaults();
    mRunWindow.page = ProgressWindowState::Page::Enumeration;
    mRunWindow.enumerating = true;
    renderRunWindow();
    mRun.mTotalSize = mBackupSet->totals(0).total;
    setInteractiveBackupStatus();
    mRun.mIsMultipleMacBackup = isMultipleMacEnabled();
    mRun.mFolderNameForMultiplePCBackup =
        mRun.mIsMultipleMacBackup
            ? MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName).folderName
            : QString();
    prepareRunThumbnails();
    launchBackupRun(mRun.paths);
    trace(QStringLiteral("Exit of ExecuteBackup"));
    return BackupStart::Started;
}

// A continuous run gives way by itself; the user's own scheduled run is his to stop.
bool NorvaneforMacController::shouldExecuteBackup() {
    if (isCDPRunnning())
        return true;
    const OperationStatusFile status(pathForApplicationFile(kApplicationStatusPath));
    status.create();
    if (status.runningUser(OperationStatusFile::Entry::Schedule) != currentNorvaneUserName())
        return true;
    const QString question = TSLocalizedString(
        QStringLiteral("The schedule backup job is in progress for the default Backup set. Would you like to "
                       "terminate the schedule job and take an immediate backup for the same?"));
    const bool stopSchedule = mWindows && mWindows->askNoOrYes(applicationName(), question);
    if (!stopSchedule) {
        mFlags.rowDragged = false;
        return false;
    }
    if (isScheduleJobRunning()) {
        const QString path = writablePathForApplicationFile(kSchedulerState);
        if (!path.isEmpty())
            SchedulerState(path).write(SchedulerState::Code::StopRequested);
    }
    return true;
}

// Without a configured folder the run keeps no session file rather than one at the top of the disk.
void NorvaneforMacController::nameSessionFile(int operation) {
    const QString folder = writablePathForApplicationFile(kSessionLogsFolderPath);
    if (!folder.isEmpty() && PrivateFolder::ensure(folder))
        mRun.mSessionFilePath =
            QString("%1/%2").arg(folder, TSLogger::constructSessionFileNameforOperarion(operation));
}

void NorvaneforMacController::loadBackupDefaults() {
    mFlags.backupRunning = false;
    emit enablePreferencesSnapshotItemChanged();
    mRunWindow.progressBoxShown = true;
    mRunWindow.level = 0;
    mRunWindow.transferStatus = QStringLiteral(" Calculating ...");
    mRunWindow.estimatedTime.clear();
    mThrottle->updateBandwidthThrottleInfo();
    if (!(isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName).isEmpty())
        mThrottle->bandwidthThrottingValueWriteToFile();
    const BandwidthThrottle::Controls& controls = mThrottle->controls();
    mRunWindow.throttleEnabled = controls.throttleChecked;
    mRunWindow.throttleRate = controls.value;
    mThrottleInfoTimer.start();
}

// The elapsed time starts at nothing, written as every later tick writes it.
void NorvaneforMacController::resetProgressForBackup() {
    mRunWindow.paused = false;
    mRunWindow.pauseShown = true;
    mRunWindow.elapsedTime = ProgressFigures::elapsedTimeText(0);
}

// An Orka account backs up into this computer's folder from its first run on.
void NorvaneforMacController::nameComputerFolderForOrka() {
    if (!mSession.mIsOrkaUser ||
        !MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName).folderName.isEmpty())
        return;
    mMultipleMac->createFolderForMultiplePCBackup(ComputerName::name());
}

// Only an entry that holds no choice yet is decided here, by what the account's top folder holds;
// a decided entry and a user without one keep their state, read as the file gives it.
void NorvaneforMacController::settleMultipleMacChoice(std::function<void(bool locked)> then) {
    const int lockedBefore = mLockedSharedFileChanges;
    nameComputerFolderForOrka();
    changeMultipleMacState(
        QStringLiteral("The backup was not started"),
        [](QString* error) { return MultipleMacState(MultipleMacState::path()).tryCreateWhenMissing(error); },
        {});
    afterSharedFileChanges([this, lockedBefore, then = std::move(then)] {
        const MultipleMacState::Entry before =
            MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName);
        if (before.present && before.choice == MultipleMacState::Choice::Undecided)
            mMultipleMac->setMultilpleMacBackupFlag(topRowsOf(mRemoteTree.get()));
        afterSharedFileChanges(
            [this, lockedBefore, then] { then(mLockedSharedFileChanges != lockedBefore); });
    });
}

// The file-list database records the state the run backs up with.
void NorvaneforMacController::readMultipleMacChoice() {
    const MultipleMacState::Entry entry =
        MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName);
    mRun.isMultiplePCEnabled = entry.choice == MultipleMacState::Choice::On;
    mRun.mFolderNameForMultiplePCBackup = mRun.isMultiplePCEnabled ? entry.folderName : QString();
    setLDBDetail(mRun.isMultiplePCEnabled, QStringLiteral("ISMultiplePCEnabled"));
    setLDBDetail(mRun.mFolderNameForMultiplePCBackup, QStringLiteral("MultiplePCName"));
}

void NorvaneforMacController::prepareProgressWindow() {
    mRunWindow.bandwidthControlsShown = true;
    mRunWindow.autopauseNoteShown = mThrottle->controls().throttleChecked;
    mRunWindow.progressText = QStringLiteral("0%");
}

// Negative figures count as none; the free quota is rounded to whole megabytes.
void NorvaneforMacController::takeQuotaAtStart() {
    const QVariantMap details = getQuotaDetails();
    const double total = details.value(QuotaFile::kTotalQuotaSize).toDouble();
    mRun.mUsedQuotaSize = std::max(0.0, details.value(QuotaFile::kUsedQuotaSize).toDouble());
    mRun.totalAvailableQuota = std::max(0.0, mRun.totalAvailableQuota);
    mRun.mTotalAvailableQuota = std::max(0.0, std::round(total - mRun.mUsedQuotaSize));
    mRunWindow.throttleControlsEnabled = true;
    mRun.mISFileExcluded = false;
    mRun.firstTimeCancel = true;
}

void NorvaneforMacController::showQuotaExceededSheet() {
    if (!mWindows)
        return;
    SheetRequest request;
    request.context = QStringLiteral("Quota Exceeded");
    request.title = TSLocalizedString(request.context);
    request.text =
        TSLocalizedString(QStringLiteral("Your data could not be backed up as you have utilized the "
                                         "allocated quota. Upgrade and try again."));
    request.defaultButton = TSLocalizedString(QStringLiteral("Upgrade"));
    request.alternateButton = TSLocalizedString(QStringLiteral("Cancel"));
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

void NorvaneforMacController::showEmptyBackupSetSheet() {
    if (!mWindows)
        return;
    const SheetRequest request = SheetRequest::notice(
        QStringLiteral("Empty Backup Set"), applicationName(),
        TSLocalizedString(QStringLiteral("Select one or more files/folders for backup")));
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

// The stored name is a folder already: cleaned again without a second "_MAC", and the file keeps
// it as it is.
void NorvaneforMacController::openMultipleMacFolder() {
    const MultipleMacState::Entry entry =
        MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName);
    if (entry.choice != MultipleMacState::Choice::On)
        return;
    const QString folder = FolderNameRule::folderName(entry.folderName, mMultipleMac->rule().brand(), false);
    mFlags.multipleMacEnabled = !folder.isEmpty();
    if (folder.isEmpty() && mWindows)
        mWindows->showFolderNameWindow();
    setupToolbar();
}

// The cancel file lets the application's own tools go on; the tunnel carries a classic run.
void NorvaneforMacController::startTunnelForRun() {
    startRSyncOperation();
    if (mRun.mIsSSL)
        mLogin->launchStunnel();
}

// The window is placed and brought to the front only once the run goes on, so that a start
// that stops never shows it.
void NorvaneforMacController::renderRunWindow() {
    if (!mWindows)
        return;
    setProgressWindowPosition(QStringLiteral("Backup"));
    mWindows->setGlobalTitle(kBackupInProgress);
    mWindows->renderProgressWindow(mRunWindow);
}

void NorvaneforMacController::launchBackupRun(const QStringList& paths) {
    trace(QString("ExecuteBackup: %1 %2 path(s)")
              .arg(paths.size())
              .arg(mFlags.rowDragged ? QStringLiteral("dragged") : QStringLiteral("selected")));
    mRunHost->start(paths);
}

// An Orka account's backup collects the images it sends; their previews go up into the folder
// the run backs up into once the run is reported.
void NorvaneforMacController::prepareRunThumbnails() {
    InteractiveThumbnails& thumbnails = mRunHost->thumbnails();
    if (!mSession.mIsOrkaUser) {
        thumbnails.skipRun();
        return;
    }
    const QString folder = writablePathForApplicationFile(kRootUserFolder);
    if (folder.isEmpty()) {
        thumbnails.skipRun();
        return;
    }
    thumbnails.begin(folder + "/Thumbs_" + DateFormat::format(Clock::now(), " %m-%d-%Y-%H-%M-%S"),
                     {{"username", currentTessaryUserName()},
                      {"password", currentTessaryUserPassword()},
                      {"server", mSession.gServerName},
                      {"port", QStringLiteral("--port=443")},
                      {"isOrkaUser", true},
                      {"isDefaultKey", mLogin->isDefaultKeySet()},
                      {"privateKeyPath", QStringLiteral("key")},
                      {"ExePath", mSession.mTessaryExecutorPath},
                      {"destination", mRun.mFolderNameForMultiplePCBackup}});
}
