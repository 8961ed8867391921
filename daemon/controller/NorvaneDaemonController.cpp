#include "NorvaneDaemonController.h"

#include "BackgroundSizeRequests.h"
#include "Clock.h"
#include "ConsoleUser.h"
#include "ContinuousProtection.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "DictionaryFile.h"
#include "FailureNoticeService.h"
#include "FileListService.h"
#include "HostPaths.h"
#include "IdleSource.h"
#include "NorvaneProcessLib.h"
#include "PrivateFolder.h"
#include "ProgressWindowView.h"
#include "PropertyList.h"
#include "SchedulerState.h"
#include "SystemIdleTimer.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TraceSink.h"
#include "TransferProcessRecord.h"
#include "UserNamesSnapshot.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <exception>
#include <unistd.h>

namespace {

// Exit status of the paths that end the daemon so that the service manager starts it again
// (the unit restarts on failure, within its start limits); 0 is kept for the uninstall.
constexpr int kRestartStatus = 75;

} // namespace

NorvaneDaemonController::NorvaneDaemonController(QObject* parent)
    : QObject(parent), mProgressRender([this] {
          if (ProgressWindowView* window = progressWindowView())
              window->render(mProgressState);
      }),
      // The watcher's thread tells the user through the main thread.
      mContinuousProtection(std::make_unique<ContinuousProtection>(
          *this,
          [this](const QString& text) {
              QMetaObject::invokeMethod(
                  this, [this, text] { showDesktopNotification(notificationInfoForMessage(text)); },
                  Qt::QueuedConnection);
          })),
      mLogUserNames(std::make_shared<UserNamesSnapshot>()),
      mBackgroundSizeRequests(std::make_unique<BackgroundSizeRequests>()),
      mFailureNotices(std::make_unique<FailureNoticeService>(*this)) {
    TSLogger::setUserNames(mLogUserNames);
}

void NorvaneDaemonController::setWindows(std::unique_ptr<DaemonWindows> windows) {
    mWindows = std::move(windows);
}

NorvaneDaemonController::~NorvaneDaemonController() {
    // A list writer still walking the backup set works on this object: it is ended as a stop
    // ends it, before anything it uses goes away.
    mStoppingForTermination = true;
    endFileListWriterForTermination();
    TSLogger::clearUserNames(mLogUserNames.get());
    mContinuousProtection->stopCDP();
    if (mFileListService)
        mFileListService->uninitializeLDB();
    mTransfers.reset();
    releaseRunHolds();
    killPreviousTessarySchRsyncExcutables();
}

void NorvaneDaemonController::awakeFromNib() {
    // The model and platform layers report refusals (TLS, damaged files, SQLite) through the
    // trace sink; the daemon keeps them in its own trace log rather than on a closed stderr.
    TraceSink::setWriter([](const QString& message) { trace(message); });
    trace("Start of awakeFromNib  ");
    createEngines();
    mRunCleanup.stopLeftOverTransferProcesses(TransferProcessRecord(transferProcessesPath()));
    killPreviousTessarySchRsyncExcutables();
    trace("cleanupLogFiles1");
    cleanupLogFiles();
    resettingOldSchedules();
    configureScheduledItems();
    mBackgroundSizeRequests->reStartSizeCalacualtion();
    mIsShuttingDown = mIsRunning = mISCDPBackupRunning = mPower.mDidMachineWakeUp = false;
    writeUserHomePath(getConsoleUserPath());
    closeUnfinishedRun();
    writeSchedulerState("0");
    mTessaryExecutorPath = TSLocalizedString("SchedulerExecuterPath");
    startTimers();
    trace("End of awakeFromNib  ");

    mConsoleUserName = getConsoleUserName();
    isScheduleTimePassed = isValidUserFlag = isQuotaExceededDisplayOnce = false;
    mIsSystemInIdleState = false;
    mIdleTimer = std::make_unique<SystemIdleTimer>(60.0);
    mIdleTimer->setDelegate(this);
    mIsMultipleMacBackup = false;
    clearSchedulerBackupStatus();
    cleanExecutables();
    fileListService().initLDB();

    mPower.start();
    isProgressActivated = false;
    deleteProcessFilesForAllAccounts();
    mPower.mNextScheduledBackup = QDateTime();
}

void NorvaneDaemonController::setRunUserNames(const QString& norvaneUser, const QString& tessaryUser) {
    gNorvaneUserName = norvaneUser;
    guserName = tessaryUser;
    mLogUserNames->setNames(norvaneUser, tessaryUser);
}

void NorvaneDaemonController::startTimers() {
    const auto every = [this](int milliseconds, void (NorvaneDaemonController::*tick)(), const char* name) {
        auto* timer = new QTimer(this);
        timer->setInterval(milliseconds);
        connect(timer, &QTimer::timeout, this,
                [this, tick, name] { guardedTick([this, tick] { (this->*tick)(); }, name); });
        timer->start();
    };
    every(5000, &NorvaneDaemonController::checkForUpdate, "checkForUpdate");
    every(10000, &NorvaneDaemonController::checkForStopTransfer, "checkForStopTransfer");
    every(5000, &NorvaneDaemonController::checkForShowProgress, "checkForShowProgress");
}

// A tick never starts while another tick is still inside a wait, and a failure inside a tick
// ends the process the way the daemon ends on any fatal path.
void NorvaneDaemonController::guardedTick(const std::function<void()>& tick, const char* name) {
    if (mInTick || mStoppingForTermination)
        return;
    mInTick = true;
    try {
        tick();
    } catch (const std::exception& failure) {
        if (QLatin1String(name) == QLatin1String("checkForShowProgress"))
            trace("[LMode]: Statement 2");
        trace(QString("%1 failed: %2").arg(QLatin1String(name), QString::fromLocal8Bit(failure.what())));
        endProcessAfterFailure(name);
    }
    followRunState();
    mInTick = false;
}

void NorvaneDaemonController::endProcessAfterFailure(const char* where) {
    if (mIsBackupRunning) {
        insertRecordForEngine(std::nullopt, mEngineOne.get(), true);
        insertRecordForEngine(std::nullopt, mEngineTwo.get(), true);
    }
    trace(QString("The daemon ends to be started afresh (%1)").arg(QLatin1String(where)));
    trace(QString(""));
    ::_exit(kRestartStatus);
}

void NorvaneDaemonController::checkForUpdate() {
    writeHeldRecords();
    if (isNorvaneApplication())
        mContinuousProtection->initializeCDP();
    checkKillForUninstall();
    readReferenceFile();
}

void NorvaneDaemonController::checkKillForUninstall() {
    const QString path = pathForApplicationFile(kUninstallPath);
    if (!DictionaryFile(path).read().value("KILLDAEMON").toBool())
        return;
    killPreviousTessarySchRsyncExcutables();
    trace("cleanupLogFiles2");
    cleanupLogFiles();
    QFile::remove(path);
    QCoreApplication::exit(0);
}

void NorvaneDaemonController::checkForStopTransfer() {
    const QString code = readSchedulerState();
    if (code == SchedulerState::text(SchedulerState::Code::StopRequested)) {
        // A run still being set up counts as running: its list writer must be stopped too.
        const bool engineRuns =
            (mEngineOne && mEngineOne->isRunning()) || (mEngineTwo && mEngineTwo->isRunning());
        if (engineRuns || mIsBackupRunning) {
            cancelBackupProcess();
        } else {
            endRunWithoutEngines();
        }
    } else if (code == SchedulerState::text(SchedulerState::Code::CutoffReached)) {
        mLogOnce = true;
        stopBackupDueToCutoff();
        writeSchedulerState("0");
        mIsRunning = false;
    }
    mBackgroundSizeRequests->backupSetDidChange();
}

// The stop request found no engine running: the run is ended here, as its clean-up would.
void NorvaneDaemonController::endRunWithoutEngines() {
    trace("Close Progress window.1");
    closeBackupProgressWindow();
    clearSchedulerBackupStatus();
    deleteProcessFileList();
    postScheduleSettings();
    sendNotificationReports(" The scheduled backup has been canceled.");
    trace("sendNotificationReports 1");
    mIsBackupRunning = mIsRunning = false;
    writeSchedulerState("0");
    mIsBackupCancel = mAccountUnderMaintananceErrFlag = isRestore = false;
    trace("Retry count set to zero called from check for stop transfer function");
    mRun.mRetryCountEngine1 = mRun.mRetryCountEngine2 = 0;
    logoutStr();
}

void NorvaneDaemonController::checkForApplicationSupportFolders() {
    for (const unsigned index :
         {kApplicationRootFolderPath, kApplicationUserFolderPath, kSessionLogsFolderPath, kLogsFolderPath}) {
        const QString folder = pathForApplicationFile(index);
        if (folder.isEmpty() || QFileInfo::exists(folder))
            continue;
        PrivateFolder::ensure(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void NorvaneDaemonController::checkForShowProgress() {
    checkForApplicationSupportFolders();
    const QString request = pathForApplicationFile(kSchedulerProgress);
    if (QFileInfo::exists(request) && tessaryExtension::loadStringFromFile(request) == QLatin1String("1")) {
        showProgress();
        QFile::remove(request);
    }
    const std::optional<bool> showProgressForScheduledJob =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath))
            .readOrDefaults()
            .showProgressForScheduledJob();
    if (showProgressForScheduledJob) {
        // A file that holds no code asks nothing, as a missing one.
        const QString code = readSchedulerState();
        ProgressWindowView* window = progressWindowView();
        if (*showProgressForScheduledJob) {
            // A window already up is left where the user put it, behind or in front.
            if (!code.isEmpty() && code != SchedulerState::text(SchedulerState::Code::Idle) &&
                mIsBackupRunning && !(window && window->isShown()))
                showProgress();
        } else if (window) {
            // Only the window closes: the run and its throttle refresh go on while it is hidden.
            window->dismiss();
        }
    }
    trackLogoutState();
}

QVariantList NorvaneDaemonController::readLogoutState() const {
    return PropertyList::read(pathForApplicationFile(kLogoutStatePath)).toList();
}

bool NorvaneDaemonController::writeLogoutState(const QVariantList& entries) const {
    return PropertyList::write(pathForApplicationFile(kLogoutStatePath), entries);
}

namespace {

QVariantMap newLogoutEntry(const QString& user) {
    return {
        {"UserName", user}, {"BackupProgressState", false}, {"LoginState", false}, {"LogoutState", false}};
}

qsizetype entryOf(const QVariantList& entries, const QString& user) {
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].toMap().value("UserName").toString() == user)
            return i;
    return -1;
}

} // namespace

// Follows the console user's logouts and logins. A user who comes back after a logout makes
// the daemon start afresh; a run that was under way is resumed from the recorded session.
void NorvaneDaemonController::trackLogoutState() {
    const QString user = currentUserName();
    QVariantList entries = readLogoutState();
    qsizetype at = entryOf(entries, user);
    if (at < 0) {
        entries.append(newLogoutEntry(user));
        at = entries.size() - 1;
        writeLogoutState(entries);
    }
    QVariantMap entry = entries[at].toMap();
    // The daemon serves its own user, who is logged in while holding the active seat session.
    const bool loggedIn = ConsoleUser::name() == HostPaths::userName();
    if (loggedIn) {
        if (entry.value("LogoutState").toBool() && !entry.value("LoginState").toBool()) {
            entry["LogoutState"] = false;
            entry["LoginState"] = true;
        }
    } else if (!entry.value("LoginState").toBool() && !entry.value("LogoutState").toBool()) {
        entry["LogoutState"] = true;
        entry["LoginState"] = false;
    }
    entries[at] = entry;
    writeLogoutState(entries);

    if (!entry.value("LogoutState").toBool() && entry.value("LoginState").toBool()) {
        entry["LogoutState"] = entry["LoginState"] = false;
        if (entry.value("BackupProgressState").toBool()) {
            entry["Session"] = mSessionFilePath;
            entry["NorvaneUser"] = gNorvaneUserName;
        }
        entries[at] = entry;
        if (writeLogoutState(entries)) {
            trace("[LMode]: Statement 9");
            endProcessAfterFailure("checkForShowProgress");
        }
    } else if (entry.value("LogoutState").toBool() && !entry.value("LoginState").toBool() &&
               entry.value("BackupProgressState").toBool()) {
        trace("checkForShowProgress: Backup in progress and user logged out");
        trace("[LMode]: Statement 8");
        closeBackupProgressWindow();
    }
}
