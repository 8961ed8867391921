#pragma once

#include "NorvaneProcessLibController.h"
#include "NorvaneScheduleItem.h"
#include "SystemIdleTimerDelegate.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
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

    // --- Engine output, progress and error classification (owner B) ---
    // One chunk of an engine's standard output: per-file results and the run's progress.
    void parseOutput(const QString& text, NorvaneProcessLib* engine);
    // Bytes per second over the last rate samples the engines printed.
    double calulateAverageTransferSpeed() const;
    // The elapsed-time timer's tick: adds the timer's interval to the elapsed time shown.
    void updateBackupRestoreScreenTime(const QTimer* timer);
    // Megabytes of the engine's size request file; 0 without one.
    double getBackupsetSize(NorvaneProcessLib* engine) const;
    // 0 no failure, 1 at most 5 % of the files failed, 2 more.
    int FindOperationStatus() const;
    bool isJobsInProgress() const;
    static bool checkEstimatedTimeRange(double size, double time);
    void parseErrorFileforEngine(NorvaneProcessLib* engine);
    // The end-of-run report of the engines' kept error text: failed-file counts and lines.
    void parseError();
    // The path of a file whose upload the tool kept for a later try; none for another line.
    static std::optional<QString> updateVerificationFailed(const QString& line);
    void writePermissionDeniedFoldersToLog();
    void ErrorLog(const QString& text, NorvaneProcessLib* engine);
    void mTSErrorHandling(const QString& text);
    // The engines' backed-up files for the local file-list database: queued per engine,
    // committed to the engine's journal above 999 records; flush commits both queues and
    // completes both journals. A record is {"LDBFilePath", "LDBFileSize"}.
    void insertRecordForEngine(const std::optional<QVariantMap>& record, NorvaneProcessLib* engine,
                               bool flush);
    // Makes the two transfer engines when they are missing: the start-up makes them, and tests
    // that drive the engine callbacks without the whole start-up call this.
    void createEngines();

    // --- File-list writer, engine start, exclusions, throttle file (owner A) ---
    // The file-list writer's thread body: walks the backup set, deals the files into the lists of
    // the two engines and starts each engine on the main thread with its first list.
    void writeBackupsetObjectsToFile(const QStringList& backupSet);
    // Copies a written list into the engine's source file (1: engine one, any other: engine two).
    void setSourceFileContents(const QString& listPath, int engine);
    bool isMultipleMacEnabled() const;
    void patternReformation();
    // Keeps the entries of the engine's candidate lists that fit the available megabytes, lowers
    // them by what was kept and makes the kept entries the engine's source file.
    void updateTransferFilesForEngine(NorvaneProcessLib* engine, double* availableLimit, double backupSize);
    // Writes {"fileName", "bakupsetContents"} atomically, making the folder first.
    bool writeFile(const QVariantMap& details);
    // The path of the writer's list with the given number.
    QString scheduleBackupListPath(int number) const;
    void fireBackupProcessForEnginge1WithFile(const QString& listPath);
    void fireBackupProcessForEnginge2WithFile(const QString& listPath);
    void OrkafireBackupProcessForEngine(int engine, const QString& listPath);
    // Refreshes the progress window from the engines' counters and the in-sync total.
    void updateUIforSyncFiles();
    // The exclusion tests of the writer; they read the rules the writer loaded, under mLock.
    bool shouldExcludeUserFile(const QString& path);
    bool shouldExcludeHiddenFile(const QString& path);
    bool shouldExcludeDefaultFile(const QString& path);
    // The throttle-file options of an Orka run, and the current rate written into the files.
    void setOrkaBandwidthFileForUser(const QString& user);
    void bandwidthThrottingValueWriteToFile();
    // The account's key facts the Orka start and the writer need.
    bool isDefaultKeySetForUser(const QString& user) const;
    QString privateKeyValueForUser(const QString& user) const;

private:
    // Steps of the run start, the writer and the engine start (owner A).
    struct WriterSetup;
    class FileListWriterDelegate;
    void prepareTransferState();
    void readTransferPreferences(bool* showProgress);
    void prepareProgressWindowForRun(bool showProgress);
    bool mayShowProgressForRun();
    void recordRunForFileList();
    void prepareThumbnailsForRun();
    void startFileListWriter();
    void readCutoffForRun();
    WriterSetup beginFileListWriting(const QStringList& backupSet);
    void logMultipleMacBackupFolder();
    void loadExclusionsForRun();
    void prepareScheduleProcessFolder();
    QStringList topLevelEntries(const QStringList& backupSet);
    void reportUnwrittenList(int files);
    void publishWrittenList(const QString& listPath, int engine, bool firstOfEngine, int fileCount);
    void finishFileListWriting(const class FileListWalk& walk);
    void endWriterForCancel(const char* retryTrace, int fileCount);
    void stopWriterForQuota(int fileCount);
    void endWriterWithoutLists(int fileCount);
    void resetRunAfterWriterStop(int fileCount);
    void writerStopTail(int fileCount);
    void countEngineStart();
    void startEngine(NorvaneProcessLib* engine, const QStringList& arguments,
                     const QProcessEnvironment& environment);
    void reportEngineNotStarted(NorvaneProcessLib* engine);
    QString multipleMacFolder() const;
    QStringList classicEngineArguments(const QString& source, const QString& errors) const;
    QStringList orkaEngineArguments(const QString& source, const QString& errors,
                                    const QString& proxyArgument) const;
    void startElapsedTimer();
    int bandwidthThrottleValue() const;

public:
    // --- Called across areas ---
    // File-list writer (owner A): whether a path is in the in-sync list / the engine's finished list.
    bool containsFileInSyncList(const QString& path) const;
    bool containsFileInBackupFileLists(const QString& path, NorvaneProcessLib* engine) const;
    // Run clean-up (owner C): ends the run at once.
    void cleanUpSection();
    // Run reports (owner C): the count lines of the session log.
    void logFileTransferCounts();

    // --- Engine end, retries, load sharing, clean-up and cancel (owner C) ---
    // Start the engine again on its current list after the retry delay.
    void RetryEnginOne(NorvaneProcessLib* engine);
    void RetryEnginTwo(NorvaneProcessLib* engine);
    // Starts the engine on its current list file: a retry or the next list (classic accounts).
    void processLoadSharingForEngine(NorvaneProcessLib* engine);
    void OrkaProcessLoadsharing(NorvaneProcessLib* engine);
    // Takes the next list the writer wrote for the engine; false when none is ready.
    bool continueBackupOrRestoreForEngine(NorvaneProcessLib* engine);
    // Whether a further list is ready, without taking it.
    bool IsContinueBackupOrRestoreForEngineRequire(NorvaneProcessLib* engine) const;
    // The run's outcome text, sent once when both engines and the writer are done.
    void OperationSUcessFailure(NorvaneProcessLib* engine);
    // The early close of a run that cannot go on (an engine's list is missing).
    void clearTheBackupStatusDueToErrors(NorvaneProcessLib* engine);
    // Clears the once-per-run guards of the run's end; the run set-up calls it.
    void resetRunEndState();
    // Keeps the process ids of the running engines in the run-state file (after every engine
    // start and end), so that a daemon started after a crash stops what its run left running.
    void recordTransferProcesses();
    // Start-up: stops the recorded processes that are still this user's and run a transfer tool.
    void stopLeftOverTransferProcesses();
    // Seconds before the retry with this count: 120 for the 7th to 14th, 10 otherwise.
    static double retryDelaySeconds(int retryCount);
    // " Backup stopped due to cut-off time (h:m:s) set by you", local time without leading zeros.
    static QString cutoffStopLine(const QDateTime& cutOff);
    // The run-state file with the process ids of the running engines.
    QString transferProcessesPath() const;

private:
    // Steps of the engine end and of the run's endings (owner C).
    static bool isCutoffTimeReached(const QDateTime& cutOff, const QDateTime& now);
    int engineNumber(const NorvaneProcessLib* engine) const;
    bool isAnyEngineRunning() const;
    bool isRunStopRequested() const;
    bool isRetryTextShown(int engine) const;
    void afterRunWait(double seconds, const std::function<void()>& step);
    void guardEngineStep(const std::function<void()>& step);
    void engineEnded(NorvaneProcessLib* engine, bool readErrorFile);
    void noteEngineEnd();
    void decideAfterEngineEnd(NorvaneProcessLib* engine);
    bool scheduleRetry(NorvaneProcessLib* engine);
    void leaveTunnelForRetries(NorvaneProcessLib* other);
    bool takeNormalEnd(NorvaneProcessLib* engine);
    void handOverNextList(NorvaneProcessLib* engine);
    void endPartOfEngineEnd(NorvaneProcessLib* engine);
    void retryOrGiveUp();
    bool retryMayStart(NorvaneProcessLib* engine);
    void showRetryOnCurrentFileLine(BackupProgressWindow* window);
    QStringList classicLoadSharingArguments(const QString& list, const QString& errors) const;
    void startEngineOnList(NorvaneProcessLib* engine, const QString& list, const QStringList& arguments,
                           const QProcessEnvironment& extra);
    void stopEngine(NorvaneProcessLib* engine);
    bool stopRunningEngines();
    void stopOwnTransfers();
    void stopElapsedTimer();
    void clearRetryState();
    void markRunEnded();
    void flushRunRecords(NorvaneProcessLib* engine);
    void clearRunLists();
    void logRunLine(const QString& message);
    void reportMaintenance();
    int unlistedFileCount();
    bool nothingBackedUp() const;
    void accountForFilesNotBackedUp();
    bool hasFilesNotBackedUp();
    int runOutcomeStatus();
    void reportConnectionFailureAtCleanUp();
    void reportCleanUpOutcome();
    void takeCompletedOutcome(NorvaneProcessLib* engine);
    void sendCompletedReport();
    void closeRun();
    void endRunForConnectionFailure(bool bothExhausted);
    void stopNormalEndForQuota(NorvaneProcessLib* engine);
    bool stopForEncryptionFailure();
    void takeCancelOutcome(NorvaneProcessLib* engine);
    void takeCutoffOutcome(NorvaneProcessLib* engine);
    void writeCountLine(const QString& sessionLogLine, const QString& sessionFileLine);
    void logBackupCountLines();
    void logLeftOutFiles();

public:
    // --- Accounts, quota, tunnel, login details, multiple computer ---
    // The login check's fall-back: the tunnel is left for direct connections, stored for the next
    // runs, and the user is told so in the session logs.
    void switchToDirectConnection();
    // The session line that tells the user the SSL setting was stored off.
    static QString directConnectionNotice();
    bool isOrkaLoginSuccess();
    bool isValidOrkaUser(const QString& user);
    // The server lookup: true with gServerName and gQuotaServerName set from the service's reply,
    // false (servers unchanged) when the service refuses the account or gives no usable answer.
    bool getTessaryDetailsForUser(const QString& user, const QString& password);
    // Older lookups, kept for callers outside the daemon's runs.
    bool getLocationAll(const QString& user);
    bool fetchServerIP();
    QString getServername(const QString& host);
    static QString getServername1(const QString& host);
    // [classic user, classic password, total quota in bytes]; empty when the account cannot be
    // mapped.
    QStringList getTessaryUsernamePasswordFromNorvaneUsername(const QString& user, const QString& password);
    static QString fetchDecryptedPvtKeyFilePath() { return QStringLiteral("key"); }
    bool makeScriptCall(const QString& user);
    bool makeScriptCallPerDay(const QString& user);
    void writeLoginDetails(QVariantMap details, const QString& path, const QString& user);
    // The run's transfer target for the stored records: through the tunnel "user@localhost".
    QString storedUserAtServer(const QString& user) const;
    // Carries the looked-up servers into the user's schedule items; answers the brand-A account
    // name of those items (empty when none has one).
    QString storeServersInScheduleItems(const QString& user, const QString& userAtServer);
    QVariantMap getQuotaDetailsOfNextScheduledUser() const;
    void updateQuotaDetails(const QVariantMap& details);
    void updateQuota();
    void recalculateQuota();
    void checkForTotalQuota();
    void checkAndUpdateTotalQuota();
    // The dispatch's quota refresh (once per account and half hour); true when it refreshed.
    bool refreshQuotaBeforeRun();
    // The dispatch's quota test; a classic account not refreshed just now is refreshed first.
    bool isQuotaExceededAfterRefresh(bool refreshed);
    void checkforBackupQuotaLimitForEngine(NorvaneProcessLib* engine);
    void upgradeAccount();
    void writeHardLimitDetailsToLogSendnotification();
    // The client tunnel of an SSL run: written configuration, a fresh stunnel4 owned by pid.
    void launchStunnel();
    void stopStunnel();
    bool isStunnelRunning() const;
    void parseURL(const QString& path);
    void remoteListingRoot(const QByteArray& data);
    static QString getRemoteFolderName(const QString& computerName);
    bool handleCancelAccount(const QString& errorText);
    // The run's record for the account's log folder, once per run and never after the clean-up.
    void uploadSessionLog(const QString& message);
    // A run's closing report: the session record first (not for the bare "  " report), then
    // the user's reports.
    void reportRunEnd(const QString& message);

public:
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
        kSchedulerSourceAFilePath = 10,
        kSchedulerSourceBFilePath = 11,
        kSchedulerEngine1ErrorPath = 12,
        kSchedulerEngine2ErrorPath = 13,
        kBackupsetPath = 15,
        kApplicationStatusPath = 16,
        kMultiplePCStateFilePath = 17,
        kMonitorTraceFilePath = 19,
        kDaemonTraceFilePath = 20,
        kScheduledBackupLog = 22,
        kUserDetailsPath = 23,
        kLoginDetailsFilePath = 24,
        kLastUserLoginDetailsFilePath = 25,
        kBandwidthThrottleFilePathForOrka = 27,
        kSchedulerBandwidthThrottleFilePath = 28,
        kLogsFolderPath = 29,
        kSessionLogsFolderPath = 30,
        kScheduleBackupRequestListA = 39,
        kScheduleBackupRequestListB = 40,
        kScheduleBackupRequestIncrementListA = 41,
        kScheduleBackupRequestIncrementListB = 42,
        kScheduleBackupRequestSizeA = 43,
        kScheduleBackupRequestSizeB = 44,
        kRootUserFolder = 48,
        kSchedulerLoginInfo = 50,
        kSchedulerProgress = 51,
        kUninstallPath = 52,
        kScheduleBackupFolderPath = 61,
        kScheduleBackupProgressFilePath = 62,
        kSchedulerSettingsFile = 63,
        kSchedulerState = 64,
        kLDBFolder = 65,
        kLDBDetailsFilePath = 66,
        kBGFilePath = 68,
        kLogoutStatePath = 73,
        kBackupFailCountFilePath = 74,
        kProxySetting = 82,
        kRSyncCancelFilePath = 83,
        kLoggedInUserNamesListPath = 90,
        kDefaultKeyPath = 92,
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

    // --- Run fields of engine output and errors ---
    // Files each engine finished in this run and files the tool found in sync: path -> size.
    QVariantMap mEngineOneBackupFileList;
    QVariantMap mEngineTwoBackupFileList;
    QVariantMap mTotalSyncFileList;
    // Files not transferred, path -> reason.
    QVariantMap mUnTransferredBackupFileList;
    QVariantMap mUnTransferredRestoreFileList;
    // Folders the file-list writer could not read; filled by its thread, so guarded by mLock.
    QStringList mPermissionDeniedFoldersArr;
    double mEngineOnePreviousSizeTemp = 0;
    int mSyncFilesCountTheFly = 0;
    // Rate texts as the tool prints them, the last ten.
    QStringList mTransferSpeedValueArray;
    int transferSpeedAddCounter = 0;
    int indexValueTrans = 0;
    // The elapsed-time timer's start date, set by the engine start that makes the timer.
    QDateTime mElapsedTimerStartDate;
    double timeElapsedSeconds = 0;
    qint32 mEstimatedTimeRequired = 0;
    bool mEnableCutoffFlag = false;
    QDateTime cutOffTime;
    bool mIsCutoffBackup = false;
    bool mBackupRestoreProgressDisplayed = false;
    // Which engine owns the progress window's current-file line: 0-1 engine one, 2-3 engine two.
    unsigned mSwapCount = 0;
    bool specialErrorOnAccountMove = false;
    // The engine ended on an error worth a retry; read and cleared by the engine end.
    bool mEngineOneRetryFlag = false;
    bool mEngineTwoRetryFlag = false;
    int mISEncFailedCount = 0;
    bool mOrkaQuotaExceeded = false;
    // Each engine's journal of backed-up files for the local file-list database; made with the
    // engine's first file of a run, completed by the flush.
    std::shared_ptr<class EngineFileJournal> mEngine1Journal;
    std::shared_ptr<class EngineFileJournal> mEngine2Journal;

    // --- Run fields of the file-list writer and engine start ---
    // The run's exclusion rules: loaded by the writer's thread and read by the exclusion tests,
    // both under mLock.
    QVariantMap mDefaultDict;
    QVariantMap mUserDict;
    QVariantMap mUserPartialFilenameDict;
    QStringList mUserPartialFilenameDictEscaped;
    bool mShouldExcludeHiddenFile = true;
    QStringList mMountedVolumeRoots;
    // Paths the writer left out because a line feed, carriage return or NUL would split them in a
    // list; filled by its thread, so guarded by mLock.
    QStringList mSkippedFiles;
    // Set by the writer's thread, read on the main thread.
    std::atomic<bool> mISFileExcluded{false};
    std::atomic<bool> mFilesEnumerationDone{false};
    std::atomic<bool> mFilesEnumerationComplete{false};
    std::atomic<bool> didEnumerationWakeup{false};
    std::atomic<bool> isEngine1EnumerationChecked{false};
    std::atomic<bool> isEngine2EnumerationChecked{false};
    // The lists written in the run and the number of the last list handed to an engine; both
    // change on the main thread only (the writer hands each list over there).
    int mBackupsetFileCount = 0;
    int mBackupsetCountOnTheFly = -1;
    bool isUpdatedLogFileTransferDetails = false;
    QString mPrivateKeyFilePath;
    quint64 mTotalBackupSize = 0;
    // The elapsed-time timer of the progress window, made by the first engine start of a run.
    QTimer* backupRestoreElapsedTimer = nullptr;
    // "--bw-file=" options of an Orka run: the engine being started, engine one, engine two.
    QString mBandwidthFilePath;
    QString mBandwidthFilePath1;
    QString mBandwidthFilePath2;
    bool isPause = false;
    // The Orka port option; the account check switches it to "--port=873" for a local server.
    QString PORTNUMBER = QStringLiteral("--port=443");
    std::shared_ptr<class ThumbnailController> mThumbnailController;

    // --- Run fields of engine end and clean-up ---
    // Once-per-run guards of the run's end, cleared by resetRunEndState() at each run set-up:
    // the clean-up's entry and its end (nothing is reported after it), the early close, the
    // cancel and cut-off outcomes and the encryption-failure stop.
    bool mCleanupCalledOnce = false;
    bool isCleanUpCalledOnce = false;
    bool mIsProgressClosedFlag = false;
    bool firstTimeCancel = true;
    bool firstTimeCutOFF = true;
    bool encFailCalledOnce = false;
    bool mOperationStopedMidle = false;
    bool isBothEnginesStoped = false;
    // Multiplies the run's waits (retry delays, the wait for the writer, the pause after a stop).
    double mRunWaitScale = 1.0;
    // Counts the runs, so that a wait of an ended run does nothing in the next one.
    quint64 mRunSerial = 0;

    // --- Accounts, quota, tunnel, login details, multiple computer ---
    // When the server lookup last ran for each storage user: hourly limit and Orka daily limit.
    QMap<QString, QDateTime> mScriptCalledUserDict;
    QMap<QString, QDateTime> mScriptCalledUserDictPerday;
    int mGetLocationAllCallCount = 0;
    // A lookup has been made in this run.
    bool mScriptCall = false;
    bool LOCALSERVER = false;
    bool mUploadSessionLogCalledOnce = false;
    // The run's client tunnel; stopped by its recorded pid, checked to be the tunnel program.
    std::shared_ptr<class QProcess> sslTask;
    // The retry pauses of a failed server lookup, in milliseconds, scaled like the run's waits.
    QList<int> mLookupRetryWaitsMs{30000, 60000, 60000};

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
