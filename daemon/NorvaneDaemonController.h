#pragma once

#include "NorvaneProcessLibController.h"
#include "NorvaneScheduleItem.h"
#include "SystemIdleTimerDelegate.h"

#include <QDateTime>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class DisplayController;
class NorvaneProcessLib;
class PowerEvents;
class QTimer;
class SafeArray;
class SystemIdleTimer;

// The backup daemon's one controller, alive for the whole process: it starts for the user at
// the console, drives everything from three repeating main-thread timers (the schedule check,
// the stop check, the progress check) and the idle timer, dispatches due schedules to runs and
// records their outcome in the Schedules archive and the state files the other programs read.
//
// Its work is spread over one source file per area (start-up and timers, the file-path table,
// run-state files, schedules, notices, power, accounts, quota, the run and the local database).
// Everything runs on the main thread; the few worker threads hand their results back to it.
class NorvaneDaemonController : public QObject,
                                public NorvaneProcessLibController,
                                public SystemIdleTimerDelegate {
    Q_OBJECT
public:
    explicit NorvaneDaemonController(QObject* parent = nullptr);
    ~NorvaneDaemonController() override;

    // Start-up in its fixed order; the timers start here.
    void awakeFromNib();

    // --- Timers (start-up and timers) ---
    void checkForUpdate();
    void checkForStopTransfer();
    void checkForShowProgress();
    void checkKillForUninstall();
    void checkForApplicationSupportFolders();

    // --- File-path table and brand switch ---
    QString pathForApplicationFile(unsigned index) const;
    QString applicationName() const;
    bool isNorvaneApplication() const;

    // --- Run-state files, console user and process services ---
    void setSchedulerBackupStatus();
    void clearSchedulerBackupStatus();
    bool shouldExecuteBackup();
    bool shouldExecuteBackupForUser(const QString& user);
    QString getConsoleUserName() const;
    QString getConsoleUserPath() const;
    QString userHomeDirectory() const;
    void writeUserHomePath(const QString& path);
    QString getConsoleUserNameForLogoff();
    QString currentUserName();
    bool isConsoleUserNameNIL() const;
    QString currentNorvaneUserName() const { return gNorvaneUserName; }
    QString currentTessaryUserName() const { return guserName; }
    bool isApplicationRunning(const QString& processName) const;
    bool isApplicationRunningForLogoff(const QString& processName);
    void killPreviousTessarySchRsyncExcutables();
    void cleanExecutables();
    void cleanupLogFiles();
    QString getDaemonLogFile() const;
    bool isMagicFileExists() const;
    QString CDPStateFilePathForUser(const QString& user) const;
    QString pvtKeySessionFileForUser(const QString& user) const;
    bool isProxyEnabledPassword(QString* user, QString* password) const;
    QByteArray executeAsynchronousScript(const QString& url, QString* error);
    static QString replcaeSpecialCharacters(const QString& text);
    void writeSchedulerState(const QString& code);
    QString readSchedulerState() const;

    // --- Schedule due test and dispatch; starting a run ---
    void readReferenceFile();
    void configureScheduledItems();
    void resettingOldSchedules();
    std::optional<NorvaneScheduleItem> nextScheduledItem() const;
    QDateTime nextScheduleDateForSelectedDays(const NorvaneScheduleItem& item) const;
    bool isSystemDateEqualToScheduledDate(const QDateTime& date) const;
    void startProcessForUser(const QString& user, const QString& userAtServer);
    void startBackupProcessAfterDelay(const QStringList& userAndServer);
    void postScheduleSettings();
    int isAccountExpiredForUser(const QString& user);
    void checkForNoScheduledJobs(const QList<NorvaneScheduleItem>& items);
    void displayNoScheduledJobsAlertForUser(const QString& user);
    bool shouldSkipBackupforUser(const QString& user);
    void removeScheduleItemForUser(const QString& user, QList<NorvaneScheduleItem>& items);
    void isBusinessUser(const QString& user);
    void setIsBusinessUser(const QString& plan) { mIsBusinessUser = plan == QLatin1String("Business"); }

    // --- Notice messages and desktop notification ---
    QVariantMap notificationInfoForMessage(const QString& message) const;
    void showDesktopNotification(const QVariantMap& notice);
    // The notice dictionary of notificationInfoForMessage() from what it gathers: the quota
    // details ("TOTALQUOTASIZE", "USEDQUOTASIZE", megabytes), the next job, the account of the
    // job that ended, and the time.
    static QVariantMap noticeDictionary(const QString& message, const QVariantMap& quota,
                                        const std::optional<NorvaneScheduleItem>& next,
                                        const QString& currentAccount, const QDateTime& now);

    // --- Sleep, wake and power ---
    void sleepEventHandler();
    void wakeEventHandler();
    void checkForSystemShutdown();

    // --- Accounts (the least the dispatch needs) ---
    bool isValidUser(const QString& user);
    bool isLoginSuccess() const;
    void logoutStr();
    // The environment of a transfer-tool child: this process's, with the run's password under
    // the variable of the account kind. The password never enters the daemon's own environment.
    QProcessEnvironment transferEnvironment() const;

    // --- Quota (the least the dispatch needs) ---
    QVariantMap getQuotaDetails() const;
    bool isQuotaExceededforUser(const QString& user) const;
    void writeQuotaExcededDetailsToLogSendnotification();

    // --- Run set-up and end (the checks before any engine starts) ---
    void ExecuteBackup();
    void resetBackupCountVariables();
    void startRSyncOperation();
    void stopRSyncOperation();
    void deleteProcessFileList();
    void deleteProcessFilesForAllAccounts();
    void cancelBackupProcess();
    void stopBackupDueToCutoff();
    void sendNotificationReports(const QString& message);
    void writeBackupFailureCountToFile(const NorvaneScheduleItem& item, const QString& message);
    void checkBackupFailurNotification(const NorvaneScheduleItem& item);

    // --- Progress window requests ---
    void showProgress();
    void closeBackupProgressWindow();
    // The window's Hide action: the preference goes off and the window closes.
    void hideShowProgress();
    // Resets the window and the run counters before a run.
    void loadBackupDefaults();
    // The progress window, made on first use; null without a desktop session (no QApplication
    // or no screen), where the requests above only keep the preference and the flags.
    class BackupProgressWindow* backupProgressWindow();

    // Run counters reset before each run.
    quint64 mTotalSize = 0;
    quint64 mIntermediateSize = 0;
    quint64 mIndividualFileSize = 0;
    int mNumberOfBackup = 0;
    bool mRetryFlag = false;
    bool mIsErrorInTransferFlag = false;
    bool bNoBackup2GBLimit = false;
    QString mEngineOneErrorStr;
    QString mEngineTwoErrorStr;

private:
    // Progress window state: the window lives with the controller once made; the 3-second
    // throttle refresh of a run lives until the window is closed.
    struct ProgressWindowDeleter {
        void operator()(BackupProgressWindow* window) const;
    };
    std::unique_ptr<BackupProgressWindow, ProgressWindowDeleter> mBackupProgressWindow;
    QTimer* bandwidthThrottleTimer = nullptr;
    void showThrottleSetting();

public:
    // --- Local file-list database services used by the runs ---
    void notifyDaemonWithOpCode(const QString& code);
    void setBackupUserDetail(const QVariant& value, const QString& key);
    bool isAutosyncEnabledForUser(const QString& user) const;

    // --- Engine callbacks (NorvaneProcessLibController) ---
    void updateProgress(const QString& text, NorvaneProcessLib* engine) override;
    void getError(const QString& text, NorvaneProcessLib* engine) override;
    void processStartedOfEngine(NorvaneProcessLib*) override {}
    void processFinishedOfEngine(NorvaneProcessLib* engine) override;

    // --- Idle timer (SystemIdleTimerDelegate) ---
    void timerBeginsIdling(SystemIdleTimer* timer) override;
    void timerFinishedIdling(SystemIdleTimer* timer) override;

    // Ends the process so that the service manager starts it afresh (a failure inside a timer, the
    // user's return after a logout): pending file records are committed first.
    [[noreturn]] void endProcessAfterFailure(const char* where);

    // Inspection for tests and the D-Bus adaptor.
    bool isRunning() const { return mIsRunning; }
    bool isBackupRunning() const { return mIsBackupRunning; }
    bool isScheduleBackup() const { return mISScheduleBackup; }
    NorvaneProcessLib* engineOne() const { return mEngineOne.get(); }
    NorvaneProcessLib* engineTwo() const { return mEngineTwo.get(); }
    PowerEvents* powerEvents() const { return mPowerEvents; }
    DisplayController* notificationDisplayController() const { return mNotificationDisplayController.get(); }

    // Path-table indices used by name in the code.
    enum FileIndex : unsigned {
        kApplicationRootFolderPath = 0,
        kApplicationUserFolderPath = 1,
        kDeamonPreferencePath = 2,
        kApplicationPreferenceFile = 3,
        kBackupsetPath = 15,
        kApplicationStatusPath = 16,
        kMultiplePCStateFilePath = 17,
        kMonitorTraceFilePath = 19,
        kDaemonTraceFilePath = 20,
        kScheduledBackupLog = 22,
        kUserDetailsPath = 23,
        kLoginDetailsFilePath = 24,
        kLastUserLoginDetailsFilePath = 25,
        kLogsFolderPath = 29,
        kSessionLogsFolderPath = 30,
        kRootUserFolder = 48,
        kSchedulerLoginInfo = 50,
        kSchedulerProgress = 51,
        kUninstallPath = 52,
        kScheduleBackupFolderPath = 61,
        kSchedulerSettingsFile = 63,
        kSchedulerState = 64,
        kLDBFolder = 65,
        kLDBDetailsFilePath = 66,
        kBGFilePath = 68,
        kLogoutStatePath = 73,
        kBackupFailCountFilePath = 74,
        kRSyncCancelFilePath = 83,
        kLoggedInUserNamesListPath = 90,
        kOrkaUserDetails = 95,
        kCDPFilePath = 98,
    };

    // Fills a configuration value's "%@" places in order with the given texts.
    static QString fillTemplate(const QString& value, const QStringList& values);

private:
    void startTimers();
    void guardedTick(void (NorvaneDaemonController::*tick)(), const char* name);
    QVariantList readLogoutState() const;
    bool writeLogoutState(const QVariantList& entries) const;
    void trackLogoutState();
    void endRunWithoutEngines();
    void chooseBackupDestination();
    void refuseEmptyBackupSet();
    bool isCutoffCoincidence() const;
    // Starts the file-list writer and the engines of a run whose checks have passed.
    void startTransfers();
    void endRunStateForDispatch();
    bool writeStatusEntry(const QString& path, const QString& key, const std::optional<QString>& value) const;
    QString continuousStatusPath() const;
    void logToSessions(const QString& message);

    // Private steps of the schedule area.
    // Whether the schedule check goes on with the next job or ends with this one.
    enum class ScheduleCheck { GoOn, EndCheck };
    void clearFieldsForScheduleCheck();
    ScheduleCheck checkScheduleItem(const NorvaneScheduleItem& item);
    bool isScheduleItemDue(const NorvaneScheduleItem& item) const;
    void stopContinuousBackupForSchedule();
    void waitWhileContinuousBackupRuns();
    void moveOnScheduleItem(const NorvaneScheduleItem& item);
    // The next time of a job whose time has passed; none when the job is to be removed.
    std::optional<QDateTime> passedScheduleTimeMovedOn(const NorvaneScheduleItem& item);
    QDateTime movedOnWithinDay(const NorvaneScheduleItem& item, const QDateTime& candidate,
                               const QDateTime& now);
    // Removes the interrupted-run session recorded for the account; answers the first one found.
    std::optional<QString> removeInterruptedSessions(const QString& norvaneUser);
    ScheduleCheck dispatchScheduleItem(const NorvaneScheduleItem& item);
    void prepareScheduleDispatch(const NorvaneScheduleItem& item);
    void readServerDetailsForSchedule(const NorvaneScheduleItem& item);
    QString newScheduleSessionFilePath() const;
    void chooseScheduleSessionFile(const NorvaneScheduleItem& item);
    bool skipScheduleItem(const NorvaneScheduleItem& item);
    void chooseAccountKind();
    void deferScheduleForInteractiveBackup(const NorvaneScheduleItem& item);
    void stopScheduleForQuota();
    bool moveOnPassedJobsOfAccount(const QString& norvaneUser);
    std::optional<QDateTime> timeAfterQuotaStop(const NorvaneScheduleItem& item, const QDateTime& now);
    ScheduleCheck startScheduleItem(const NorvaneScheduleItem& item);
    bool storeScheduleInProgress(const NorvaneScheduleItem& item);
    void refuseScheduleForFailedAccountCheck(const NorvaneScheduleItem& item);
    void endRefusedSchedule();
    void refuseScheduleForMaintenance(const NorvaneScheduleItem& item);
    void refuseScheduleForOldVersion(const NorvaneScheduleItem& item);
    void refuseScheduleForCancelledAccount(const NorvaneScheduleItem& item);
    void refuseScheduleByAccountStatus(const NorvaneScheduleItem& item);
    void refuseScheduleForLoginFailure(const NorvaneScheduleItem& item);
    void removeJobsOfRefusedAccount(const NorvaneScheduleItem& item);
    void removeFromLoggedInAccounts(const QString& norvaneUser);
    // A line to the daemon's session log and the run's session file (and the trace).
    void logToScheduleSessions(const QString& message);
    void logToTraceAndSessions(const QString& message);
    void writeScheduleDetailsToSessions();
    void markBackupInProgressForConsoleUser();
    void clearBackupInProgressOfAllUsers();
    bool applyEndOfJobSettings(QList<NorvaneScheduleItem>& items, const QDateTime& now);
    std::optional<NorvaneScheduleItem> itemAfterRun(NorvaneScheduleItem item, const QDateTime& now);
    QDateTime nextTimeAfterRun(const NorvaneScheduleItem& item, const QDateTime& now);
    std::optional<QTime> takeMovedWithinDayTime(const NorvaneScheduleItem& item);
    bool isWaitingJobOfRefusedAccount(const NorvaneScheduleItem& item, const QDateTime& now) const;
    std::optional<NorvaneScheduleItem> itemAfterRefusal(NorvaneScheduleItem item, const QDateTime& now) const;
    QString noScheduledJobsMarkerPath(const QString& user) const;
    int noScheduledJobsThresholdDays(const QString& user) const;

    // Private steps of the notice and power areas.
    QVariantMap applicationPreferences() const;
    // Arms the wake-up for the time and records it; the result is 0 when the wake-up is set.
    int scheduleWakeAt(const QDateTime& when);
    void shutDownAfterScheduledJob();

public:
    // --- Run fields shared by the areas ---
    std::optional<NorvaneScheduleItem> gCurrentSchedule;
    QString gSchedulerReferenceFilePath;
    QString gPasswordString;
    QString gUserAtServer;
    QString gServerName;
    QString gQuotaServerName;
    QString gNorvaneUserName;
    QString guserName;
    QDateTime userScheduledDate;
    QString userFrequency;
    QString mSessionFilePath;
    QString mSchedulerState = QStringLiteral("0");
    QString mTessaryExecutorPath;
    QString mConsoleUserName;
    QString mPreviousCDPUser;
    QString userNameForValidAccount;
    QString lastUser;
    QString mFolderNameForMultiplePCBackup;
    QString mDestinationPath = QStringLiteral("/");
    QStringList mSelectedFilePaths;
    QDateTime previousJobExecutedTime;
    QDateTime oldScheduleTime;
    QDateTime scheduleStartTime;
    QDateTime nextScheduleTime;
    QDateTime mNextScheduledBackup;
    double mUsedQuota = 0;
    double mTotalAvailableQuota = 0;
    qint64 kSizeCalculation = 0;
    int mRetryCountEngine1 = 0;
    int mRetryCountEngine2 = 0;
    int mSuccessCount = 0;
    int mFailureCount = 0;
    int mTotalFileCount = 0;
    int mFileInSyncCount = 0;
    int mVerificationFailedCount = 0;
    int mLocationCallCount = 0;

    bool mIsRunning = false;
    bool mIsBackupRunning = false;
    bool mIsBackupCancel = false;
    bool mISScheduleBackup = false;
    bool mISCDPBackupRunning = false;
    bool isRestore = false;
    bool mAccountUnderMaintananceErrFlag = false;
    bool mLogOnce = false;
    bool mIsShuttingDown = false;
    bool mDidMachineWakeUp = false;
    bool memailNotify = false;
    bool mIsUseSSL = false;
    bool mIsOrkaUser = false;
    bool mIsBusinessUser = false;
    bool isScheduleTimePassed = false;
    bool isValidUserFlag = false;
    bool isQuotaExceededDisplayOnce = false;
    bool isFailureMessage = false;
    bool isUpdatedUserLogoutMsg = false;
    bool isUpdatedquotaDetailsMsg = false;
    bool mSentOnce = false;
    bool mIsSystemInIdleState = false;
    bool mIsMultipleMacBackup = false;
    bool isProgressActivated = false;
    bool isBackupSetNil = false;
    bool isGreaterThan30Min = false;

private:
    std::unique_ptr<NorvaneProcessLib> mEngineOne;
    std::unique_ptr<NorvaneProcessLib> mEngineTwo;
    std::unique_ptr<SafeArray> mFilesToBackup;
    std::unique_ptr<SystemIdleTimer> mIdleTimer;
    std::unique_ptr<DisplayController> mNotificationDisplayController;
    PowerEvents* mPowerEvents = nullptr;
    std::mutex mLock;
    // Set while a timer slot runs, so that a wait inside it (which runs the event loop) never
    // lets the same slot start again underneath itself.
    bool mInTick = false;
};
