#pragma once

#include "AccountQuota.h"
#include "ApplicationPreferences.h"
#include "ClearKeyFile.h"
#include "ContinuousProtectionHost.h"
#include "DaemonFileIndex.h"
#include "DaemonRunFields.h"
#include "DaemonRunHost.h"
#include "DesktopNotices.h"
#include "EngineStart.h"
#include "EngineStarts.h"
#include "FailureNoticeHost.h"
#include "FileListHost.h"
#include "HeldRecordLines.h"
#include "HeldSessionRecords.h"
#include "LoginDetails.h"
#include "NorvaneProcessLibController.h"
#include "NorvaneScheduleItem.h"
#include "ProgressRenderPace.h"
#include "QtRunTimer.h"
#include "RunCleanup.h"
#include "RunController.h"
#include "RunEngineSlot.h"
#include "RunRules.h"
#include "RunSizeHost.h"
#include "RunState.h"
#include "RunSummary.h"
#include "SleepAndPower.h"
#include "SystemIdleTimerDelegate.h"
#include "TwoEngineRun.h"
#include "UnfinishedRun.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class BackgroundSizeRequests;
class ContinuousProtection;
class DaemonWindows;
class FailureNoticeService;
class FailureNoticeView;
class FileListService;
class NorvaneProcessLib;
class ProgressWindowView;
class QTimer;
class SystemIdleTimer;
class UserNamesSnapshot;

// The backup daemon's one controller, alive for the whole process: it starts for the user at
// the console, drives everything from three repeating main-thread timers (the schedule check,
// the stop check, the progress check) and the idle timer, dispatches due schedules to runs and
// records their outcome in the Schedules archive and the state files the other programs read.
//
// Its work is spread over one source file per area (start-up and timers, the file-path table,
// run-state files, schedules, run reports, accounts, the run and the local database).
// The areas with state of their own are classes it owns, each asking it through a narrow host
// interface: the file-list service, continuous protection, the size requests of the other
// programs, the run's size measurement, the failure notice, the desktop notices, sleep, wake and
// power, and the account's quota.
// Everything runs on the main thread; the few worker threads hand their results back to it.
class NorvaneDaemonController : public QObject,
                                public NorvaneProcessLibController,
                                public SystemIdleTimerDelegate,
                                public FileListHost,
                                public FailureNoticeHost,
                                public ContinuousProtectionHost,
                                public RunSizeHost,
                                public DaemonRunFields,
                                public RunRules,
                                public DaemonFileIndex,
                                public EngineStarts,
                                public RunController::Actions,
                                public SleepAndPower::Host,
                                public DesktopNotices::Host,
                                public AccountQuota::Host {
    Q_OBJECT
public:
    explicit NorvaneDaemonController(QObject* parent = nullptr);
    ~NorvaneDaemonController() override;

    // Start-up in its fixed order; the timers start here.
    void awakeFromNib();
    // The service is told to stop (SIGTERM, SIGINT): what the daemon started ends in order - the
    // run's transfers and list writer, continuous protection, the file-list update run, the
    // tunnel - the files the run sent are recorded, the state reads idle again, and the event
    // loop ends with status 0. The job stays marked as interrupted, for the next start.
    void stopForTermination(int signal);
    // From the start of that stop on, worker threads hand the main thread nothing more.
    bool isStoppingForTermination() const { return mStoppingForTermination; }
    // The windows the daemon shows the user; without them it decides and records as with them.
    void setWindows(std::unique_ptr<DaemonWindows> windows);

    // --- Timers (start-up and timers) ---
    void checkForUpdate();
    void checkForStopTransfer();
    void checkForShowProgress();
    void checkKillForUninstall();
    void checkForApplicationSupportFolders();

    // --- File-path table and brand switch ---
    // A path that names an account names the given one, else the current run's.
    QString pathForApplicationFile(unsigned index,
                                   const std::optional<QString>& account = std::nullopt) const override;
    // The configuration key of the index; empty outside the table.
    static QString keyForApplicationFile(unsigned index);
    // The path of the table's entry for the configuration key; empty outside the table.
    QString pathForApplicationKey(const QString& key) const;
    // The cancel file the daemon's transfer tools watch ("3" stops them).
    QString schedulerCancelFilePath() const;
    QString applicationName() const override;
    bool isNorvaneApplication() const override;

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
    bool isConsoleUserNameNIL() const override;
    QString currentNorvaneUserName() const { return gNorvaneUserName; }
    QString currentTessaryUserName() const { return guserName; }
    // The run's two account names; log lines written on any thread name the account by them.
    void setRunUserNames(const QString& norvaneUser, const QString& tessaryUser);
    bool isApplicationRunningForLogoff(const QString& processName);
    void killPreviousTessarySchRsyncExcutables();
    void cleanExecutables();
    void cleanupLogFiles() override;
    QString getDaemonLogFile() const;
    bool isMagicFileExists() const;
    QString CDPStateFilePathForUser(const QString& user) const override;
    // The user's key in clear for one transfer-tool call, removed with the returned object.
    ClearKeyFile pvtKeySessionFileForUser(const QString& user) const;
    bool isProxyEnabledPassword(QString* user, QString* password) const override;
    QByteArray executeAsynchronousScript(const QString& url, QString* error) override;
    // The account service's requests end after this long at the latest.
    static int serviceRequestTimeoutSeconds();
    static QString replcaeSpecialCharacters(const QString& text);
    void writeSchedulerState(const QString& code);
    QString readSchedulerState() const;

    // --- Schedule due test and dispatch; starting a run ---
    void readReferenceFile();
    void configureScheduledItems();
    void resettingOldSchedules();
    std::optional<NorvaneScheduleItem> nextScheduledItem() const override;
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

    // --- Notice messages and desktop notification (DesktopNotices) ---
    QVariantMap notificationInfoForMessage(const QString& message) const override;
    void showDesktopNotification(const QVariantMap& notice) override;
    NoticePanelView* noticePanel() override;

    // --- Sleep, wake and power (SleepAndPower) ---
    SleepAndPower& power() { return mPower; }
    // The run's ends take the power action the user chose after a scheduled job.
    void checkForSystemShutdown() { mPower.checkForSystemShutdown(); }
    ApplicationPreferences::Settings applicationPreferences() const override;

    // --- Accounts ---
    bool isValidUser(const QString& user);
    bool isLoginSuccess() const;
    void logoutStr();
    // The environment of a transfer-tool child: this process's, with the run's password under
    // the variable of the account kind. The password never enters the daemon's own environment.
    QProcessEnvironment transferEnvironment() const;
    // The engines of the run's account kind.
    const class EngineKind& runEngineKind() const;

    // --- Quota (AccountQuota) ---
    AccountQuota& quota() { return mQuota; }
    // What the run's ends, the dispatch and the notices ask of it.
    QVariantMap getQuotaDetails() const override;
    bool isQuotaExceededforUser(const QString& user) const override;
    void writeQuotaExcededDetailsToLogSendnotification();
    void storeUsedQuota();

    // --- Run set-up and end (the checks before any engine starts) ---
    void ExecuteBackup();
    void startRSyncOperation();
    void stopRSyncOperation();
    void deleteProcessFileList() override;
    void deleteProcessFilesForAllAccounts();
    // The extended attributes of Time Machine folders in the backup set, saved and uploaded at
    // the end of a run.
    void backupXattributes();
    void cancelBackupProcess();
    void stopBackupDueToCutoff();
    void sendNotificationReports(const QString& message) override;

    // --- Progress window requests ---
    void showProgress();
    void closeBackupProgressWindow();
    // The window's Hide action: the preference goes off and the window closes.
    void hideShowProgress();
    // Resets the window and the run counters before a run.
    void loadBackupDefaults();
    // The progress window, made on first use; null without windows or a desktop session, where
    // the requests above only keep the preference, the flags and the window's state.
    ProgressWindowView* progressWindowView();
    // Shows the window's state in the window, where there is one, paced (ProgressRenderPace) for
    // a request and for the engines' output.
    void renderProgressWindow();
    void renderProgressWindowForOutput();
    bool isProgressRenderDue() const { return mProgressRender.isDue(); }

private:
    ProgressRenderPace mProgressRender;
    // The 3-second throttle refresh of a run lives until the window is closed at the run's end.
    QTimer* bandwidthThrottleTimer = nullptr;
    void showThrottleSetting();

public:
    // --- The run (TwoEngineRun, with DaemonRunHost) ---
    // A line of the run's session logs: the daemon's and the run's own.
    void logRunLine(const QString& message);
    // The run cannot go on: its engines stop and it ends as a failure.
    void stopRun();
    // The run of the account's kind; a new one (while none goes on) for a run's start or a new kind.
    TwoEngineRun& runForAccountKind(bool anew = false);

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
    // Runs one timer slot: never while another slot waits, and a failure inside it ends the
    // process as above.
    void guardedTick(const std::function<void()>& tick, const char* name);

    // --- Engine output, progress and error classification ---
    // One chunk of an engine's standard output: per-file results and the run's progress.
    void parseOutput(const QString& text, NorvaneProcessLib* engine);
    // The chunk as the run took it: the logs, the file database, the window and the cut-off.
    void showEngineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib* engine);
    void showOutputLines(const EngineOutputChunk& chunk, NorvaneProcessLib* engine);
    // Bytes per second over the last rate samples the engines printed.
    double calulateAverageTransferSpeed() const;
    // The elapsed-time timer's tick: adds the timer's interval to the elapsed time shown.
    void updateBackupRestoreScreenTime(const QTimer* timer);
    // Megabytes of the engine's size request file; 0 without one.
    double getBackupsetSize(NorvaneProcessLib* engine) const;
    // The run's outcome class (RunReport::operationStatus): 0 no failure and nothing left out,
    // 1 only left out or at most 5 % of the files failed, 2 more.
    int FindOperationStatus();
    bool isJobsInProgress() const;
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
    // Makes the run with the two transfer engines when it is missing, or anew for the account's
    // engine kind: the start-up makes them, and tests that drive the engine callbacks without the
    // whole start-up call this.
    void createEngines();

    // --- File-list writer, engine start, exclusions, throttle file ---
    // The file-list writer's thread body: walks the backup set, deals the files into the lists of
    // the two engines and starts each engine on the main thread with its first list.
    void writeBackupsetObjectsToFile(const QStringList& backupSet);
    // The run's list files (see RunListFiles; engine 1: engine one, any other: engine two); false
    // when the source file could not be written, which stops the run.
    bool setSourceFileContents(const QString& listPath, int engine);
    bool isMultipleMacEnabled() const;
    bool updateTransferFilesForEngine(NorvaneProcessLib* engine, double* availableLimit, double backupSize);
    bool writeFile(const QVariantMap& details);
    // The path of the writer's list with the given number.
    QString scheduleBackupListPath(int number) const;
    void fireBackupProcessForEnginge1WithFile(const QString& listPath);
    void fireBackupProcessForEnginge2WithFile(const QString& listPath);
    void OrkafireBackupProcessForEngine(int engine, const QString& listPath);
    // The first start and the load sharing of each engine kind (EngineStarts).
    void startClassicEngine(int engine, const QString& listPath) override;
    bool takeFirstList(int engine, const QString& listPath);
    void launchClassicEngine(int engine);
    // The engine's end is told a second later, as for a start that failed.
    void reportEngineNotStarted(NorvaneProcessLib* engine);
    void startOrkaEngine(int engine, const QString& listPath) override;
    void shareClassicLoad(NorvaneProcessLib* engine) override;
    void shareOrkaLoad(NorvaneProcessLib* engine) override;
    // Refreshes the progress window from the engines' counters and the in-sync total.
    void updateUIforSyncFiles() override;
    // The throttle-file options of an Orka run, and the current rate written into the files.
    void setOrkaBandwidthFileForUser(const QString& user);
    void bandwidthThrottingValueWriteToFile();
    // The account's key facts the Orka start and the writer need.
    bool isDefaultKeySetForUser(const QString& user) const;
    QString privateKeyValueForUser(const QString& user) const;

private:
    // Steps of the run start, the writer and the engine start.
    void prepareTransferState();
    void readTransferPreferences(bool* showProgress);
    void prepareProgressWindowForRun(bool showProgress);
    bool mayShowProgressForRun();
    void recordRunForFileList();
    void prepareThumbnailsForRun();
    void startFileListWriter();
    void readCutoffForRun();
    void logMultipleMacBackupFolder();
    bool loadExclusionsForRun();
    void prepareScheduleProcessFolder();
    friend class DaemonRunHost;
    friend class DaemonErrorHost;
    void finishFileListWriting(FileListWalk::Outcome outcome, int fileCount, int listsWritten);
    void stopRunForFullDisk(int fileCount, int listsWritten);
    void endWriterForCancel(const char* retryTrace, int fileCount);
    void stopWriterForQuota(int fileCount);
    void endWriterWithoutLists(int fileCount);
    void resetRunAfterWriterStop(int fileCount);
    void writerStopTail(int fileCount);
    void traceEngineStarted(int engine, const QString& pcFlag);
    QString multipleMacFolder() const;
    EngineStart engineStartFor(int engine, EngineStart::Way way, const QString& proxyOption) const;
    std::optional<QStringList> commandLineFor(const EngineStart& start);
    void startElapsedTimer();
    int bandwidthThrottleValue() const;
    void pauseTransfers();
    void resumeTransfers();
    // The run's start (see TwoEngineRun): the daemon forgets a pause of an earlier run.
    void liftPause();

public:
    // --- Called across areas ---
    // File-list writer: whether a path is in the in-sync list / the engine's finished list.
    bool containsFileInSyncList(const QString& path) const;
    bool containsFileInBackupFileLists(const QString& path, NorvaneProcessLib* engine) const;
    // Run clean-up: ends the run at once.
    void cleanUpSection() override;
    // Run reports: the count lines of the session log.
    void logFileTransferCounts();

    // --- Engine end, retries, load sharing, clean-up and cancel ---
    // Start the engine again on its current list after the retry delay.
    void RetryEnginOne(NorvaneProcessLib* engine);
    void RetryEnginTwo(NorvaneProcessLib* engine);
    // Starts the engine on its current list file: a retry or the next list (classic accounts).
    void processLoadSharingForEngine(NorvaneProcessLib* engine) override;
    void OrkaProcessLoadsharing(NorvaneProcessLib* engine);
    // Takes the next list the writer wrote for the engine; false when none is ready.
    bool continueBackupOrRestoreForEngine(NorvaneProcessLib* engine) override;
    // Whether a further list is ready, without taking it.
    bool IsContinueBackupOrRestoreForEngineRequire(NorvaneProcessLib* engine) const;
    // The run's outcome text, sent once when both engines and the writer are done.
    void OperationSUcessFailure(NorvaneProcessLib* engine) override;
    // The early close of a run that cannot go on (an engine's list is missing).
    void clearTheBackupStatusDueToErrors(NorvaneProcessLib* engine);
    // Counts a new run and clears the once-per-run guards of its end; the run set-up calls it.
    void resetRunEndState();
    // Keeps the process ids of the running engines (see TransferProcessRecord) after every
    // engine start and end.
    void recordTransferProcesses();
    // The run-state file with the process ids of the running engines.
    QString transferProcessesPath() const;
    // The file of the scheduled run under way (see UnfinishedRun); "0" in the scheduler state
    // ends it.
    QString unfinishedRunPath() const;
    // A run left unfinished by a daemon that was killed is closed at the next start, as
    // interrupted, with its verdict and its record.
    void closeUnfinishedRun();
    void storeInterruptedRecord(const UnfinishedRun::Details& details, const QString& verdict);
    static double retryDelaySeconds(int retryCount) { return RunController::retryDelaySeconds(retryCount); }
    // What the run's decisions ask the daemon to carry out (RunController::Actions).
    void retryEngineAfterWait(NorvaneProcessLib* engine) override;
    void checkBeforeRetry() override;
    bool isTunnelInUse() const override { return mIsUseSSL; }
    // The daemon has no one to ask: SSL stays on, and the run ends as a connection failure.
    void askToLeaveTunnel(std::function<void(bool leave)> answer) override { answer(false); }
    void runEngineStep(const std::function<void()>& step) override { guardEngineStep(step); }
    RunController::RunView runView() const override;
    bool isQuotaExceeded() override { return isQuotaExceededforUser(gNorvaneUserName); }
    void stopForRequest() override;
    void takeEngineEndAgain(NorvaneProcessLib* engine) override { engineEnded(engine, false); }
    void showRetry(int engine) override;
    int inSyncFileCount() const override { return static_cast<int>(mTotalSyncFileList.size()); }
    void markRunIdle() override { mIsBackupRunning = mIsRunning = mISCDPBackupRunning = false; }
    void settleRunFigures() override;

private:
    // Steps of the engine end and of the run's endings.
    int engineNumber(const NorvaneProcessLib* engine) const;
    bool isAnyEngineRunning() const;
    void afterRunWait(double seconds, const std::function<void()>& step);
    void guardEngineStep(const std::function<void()>& step);
    void engineEnded(NorvaneProcessLib* engine, bool readErrorFile);
    void noteEngineEnd();
    void endRetriesForStop(const QString& traceLine);
    void launchLoadSharing(NorvaneProcessLib* engine, bool flushTrace);
    void stopEngine(NorvaneProcessLib* engine);
    bool stopRunningEngines();
    void stopElapsedTimer();
    void clearRetryState();
    void markRunEnded();
    void flushRunRecords(NorvaneProcessLib* engine);
    void clearRunLists();
    void reportMaintenance();
    int unlistedFileCount();
    bool nothingBackedUp() const;
    void accountForFilesNotBackedUp();
    bool hasFilesNotBackedUp();
    int runOutcomeStatus();
    void reportConnectionFailureAtCleanUp();
    void reportCleanUpOutcome();
    void reportFilesNotBackedUp();
    void reportCompletedRun();
    bool recordsLost();
    void noteRecordsLost();
    void reportLostRecords();
    void writeVerdict(const QStringList& messages);
    void takeCompletedOutcome(NorvaneProcessLib* engine) override;
    void sendCompletedReport();
    void closeRun();
    void endRunForConnectionFailure(bool bothExhausted) override;
    void endRunForFailedStart(const QString& reason) override;
    void endRunAsFailure(const QString& reason, const char* noticeTrace);
    void stopNormalEndForQuota(NorvaneProcessLib* engine) override;
    bool stopForEncryptionFailure();
    void takeCancelOutcome(NorvaneProcessLib* engine) override;
    void takeCutoffOutcome(NorvaneProcessLib* engine) override;
    void writeCountLine(const QString& sessionLogLine, const QString& sessionFileLine);
    RunSummary::Counters runSummaryCounters();

public:
    // --- Continuous protection ---
    // Its settings tick, interval timer and folder watch; the user hears the watch's notice as a
    // desktop one.
    ContinuousProtection& continuousProtection() { return *mContinuousProtection; }
    LoginDetails::Details lastUserLoginDetails() const override;
    void forgetContinuousRun() override;
    // The interval timer's round.
    void checkCDP() override;
    // Chooses the day's continuous-backup session log and opens it.
    void createLogForCDPOperation();
    // Takes over the account of a continuous backup from the login details.
    void setUserData(const LoginDetails::Details& loginDetails);
    // The continuous backup of the queued paths (the interval timer's work).
    void startCDPBackup();

private:
    // Steps of continuous protection.
    bool spillPendingCDPPaths(const QString& user);
    void takeSpilledCDPPaths(const QString& user);
    // Makes the day's continuous-backup session log the session log (mSessionFilePath).
    void chooseCDPSessionLog();
    void logCDPFilesTooLarge(const QStringList& tooLarge);
    void startCDPRunAfterAccountCheck(const QStringList& tooLarge);
    void refuseCDPAccount();
    void disableCDPForUser(const QString& user);

public:
    // --- File-list database: its requests and update runs, and what the runs record in it ---
    // The requests and update runs; the start-up makes it (tests that skip the start-up get it on
    // first use). Main thread.
    FileListService& fileListService();
    // Uploads the session record of an operation ({"opType": kind}).
    void sessionLogsUploadWithOperationsDetails(const QVariantMap& details);
    void notifyDaemonWithOpCode(const QString& code);
    bool isAutosyncEnabledForUser(const QString& user) const;
    // One key of the details plist of the current run's account user (main thread).
    QVariant backupUserDetailForKey(const QString& key) const;
    void setBackupUserDetail(const QVariant& value, const QString& key);
    // The account user of the current run, by whom requests, details and journals are filed.
    QString ldbRunUserName() const;
    // Writes one engine's queued file records into its journal.
    void commitEngine1Files();
    void commitEngine2Files();
    // Closes the engine's journal (completing it for the merge) and drops its queue.
    void unInitializeDatabaseForEngine(NorvaneProcessLib* engine);
    // The database form of a local path; forBackup puts the multiple-computer folder and a
    // brand-B sub-account's root in front. The one form in which the file list stores a path.
    // Main thread: it reads the current run's state.
    QString ldbWindowsPathWithString(const QString& path, bool forBackup) const;
    QString multiplePCFolderName() const { return mFolderNameForMultiplePCBackup; }

    // --- Sizes, throttle and pause, run reports, failure notice ---
    // The run's size (see RunSizeCalculation); results arrive on the main thread.
    void calculateSizeInBackground();
    bool shouldExclude(const QString& path) override;
    quint64 totalSizeOfUserExclusion() const override;
    quint64 totalSizeOfDefaultExclusion() const override;
    void setRunTotal(quint64 bytes) override;
    class RunSizeCalculation& runSizeCalculation();
    void killFileManagers();
    // The size requests of the other programs, served between runs (the 10-second tick).
    BackgroundSizeRequests& backgroundSizeRequests() { return *mBackgroundSizeRequests; }
    // The 3-second refresh of the throttle controls and files while the window is shown.
    void updateBandwidthThrottleInfo();
    // Writes the pause file (see ThrottleFiles) beside the last user's Orka throttle file.
    void setPauseState(bool paused);
    // The Pause/Resume button: holds the running transfers and lets them go on.
    void pauseResume();
    // The throttle file a pause holds at "-1": the one the account's tool reads.
    QString pausedThrottleFile() const;
    // Progress-window controls: the slider's rate and the throttle check box.
    void getSliderValue(int value);
    void enableBandwidthThroutingCheckBox(bool enabled);
    int getThroutingValue() const;
    // The e-mail report of a run, as the notification endpoint receives it.
    QString emailReportBody(const QString& message);
    QString emailReportSubject() const;
    static QByteArray emailReportForm(const QString& addresses, const QString& subject, const QString& body);
    void sendEmailReport(const QString& message);
    // The notice of a job that keeps failing, with its window's actions.
    FailureNoticeService& failureNotices() { return *mFailureNotices; }
    // The failure notice's window, made on first use; null without windows or a desktop session.
    FailureNoticeView* failureNoticeView() override;
    // The list of the session logs, where the daemon has windows.
    void showSessionLogs(const QString& folder) override;
    bool mayMailReport() const;
    void backupThumbnailsAfterRun();
    // --- Accounts, quota, tunnel, login details, multiple computer ---
    // The login check failed through the tunnel: SSL stays on, and the session logs and a desktop
    // notice say why the job did not run.
    void tellSecureConnectionFailed();
    static QString secureConnectionFailedNotice();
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
    QStringList getTessaryUsernamePasswordFromNorvaneUsername(const QString& user,
                                                              const QString& password) override;
    static QString fetchDecryptedPvtKeyFilePath() { return QStringLiteral("key"); }
    bool makeScriptCall(const QString& user);
    bool makeScriptCallPerDay(const QString& user);
    void writeLoginDetails(const QString& sourcePath, const QString& path, const QString& user);
    // The run's transfer target for the stored records: through the tunnel "user@localhost".
    QString storedUserAtServer(const QString& user) const;
    // Carries the looked-up servers into the user's schedule items; answers the brand-A account
    // name of those items (empty when none has one).
    QString storeServersInScheduleItems(const QString& user, const QString& userAtServer);
    void checkforBackupQuotaLimitForEngine(NorvaneProcessLib* engine);
    // The engine's size run as a job, then the trim by what it wrote, then() at the end; then()
    // at once when the account has no quota to keep.
    void calculateBackupDataSizeForEngine(NorvaneProcessLib* engine, const std::function<void()>& then);
    // The client tunnel of an SSL run: written configuration, a fresh stunnel4 owned by pid,
    // started without waiting.
    void launchStunnel();
    // The step once the run's tunnel has started, or could not (at once without a tunnel).
    void afterTunnelStart(const std::function<void()>& step);
    void waitForTunnelStart();
    // The port of the loopback that our own tunnel holds; empty while none of ours listens.
    QString tunnelPort() const;
    void stopStunnel();
    bool isStunnelRunning() const;
    void parseURL(const QString& path);
    void remoteListingRoot(const QByteArray& data);
    bool handleCancelAccount(const QString& errorText);
    // The run's record for the account's log folder, once per run and never after the clean-up.
    void uploadSessionLog(const QString& message);
    // Writes the verdicts and sends the records that a full disk held back, on the tick and
    // before a run.
    void writeHeldRecords();

public:
    // Inspection for tests and the D-Bus adaptor.
    bool isRunning() const override { return mIsRunning; }
    bool isBackupRunning() const { return mIsBackupRunning; }
    bool isScheduleBackup() const { return mISScheduleBackup; }
    NorvaneProcessLib* engineOne() const { return mEngineOne.get(); }
    NorvaneProcessLib* engineTwo() const { return mEngineTwo.get(); }

    // Fills a configuration value's "%@" places in order with the given texts.
    static QString fillTemplate(const QString& value, const QStringList& values);

private:
    void startTimers();
    QVariantList readLogoutState() const;
    bool writeLogoutState(const QVariantList& entries) const;
    void trackLogoutState();
    void endRunWithoutEngines();
    void chooseBackupDestination();
    void refuseEmptyBackupSet();
    void refuseRunWhileAnotherRuns();
    // The preference file the run depends on that can be read neither now nor was at an earlier
    // run; empty when there is none.
    QString unreadableRunPreferences();
    void refuseUnreadablePreferences(const QString& path);
    // The run's profile or the account's engine kind lacks the key: the run does not start.
    void refuseIncompleteRunSetUp(const QString& key);
    bool isCutoffCoincidence() const;
    // Starts the file-list writer and the engines of a run whose checks have passed.
    void startTransfers();

    // Private steps of the schedule area; those of one check and its refusals are ScheduleDispatch's.
    friend class ScheduleDispatch;
    bool isScheduleItemDue(const NorvaneScheduleItem& item) const;
    // When the job falls due: its time, or a little after it for the re-run of a job a restart
    // interrupted.
    QDateTime dueTimeOf(const NorvaneScheduleItem& item) const;
    // Whether the job is one a restart interrupted; it is then no longer noted as such.
    bool takeInterruptedJob(const NorvaneScheduleItem& item);
    QString newScheduleSessionFilePath() const;
    void waitWhileContinuousBackupRuns();
    // Removes the interrupted-run session recorded for the account; answers the first one found.
    std::optional<QString> removeInterruptedSessions(const QString& norvaneUser);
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

    // What a run holds while it goes on: logind's block on sleep, and the pause of its transfers.
    void followRunState();
    void releaseRunHolds();
    bool mRunHoldsTaken = false;

private:
    std::unique_ptr<DaemonRunHost> mRunHost = std::make_unique<DaemonRunHost>(*this);
    // The current run with its engines; made with the first run (or by createEngines()).
    std::unique_ptr<TwoEngineRun> mTransfers;
    // The run's shared decisions and clean-up over the current run's engines.
    RunEnginePair mRunEngines{mTransfers};
    RunEngineSlot mEngineOne{mRunEngines, 1};
    RunEngineSlot mEngineTwo{mRunEngines, 2};
    RunCleanup mRunCleanup{mRunEngines, mRun, *this, mRunProfile};
    QtRunTimer mRunTimer{*this, mRunWaitScale};
    RunController mRunController{mRun, mRunEngines, mRunCleanup, mRunTimer, *this, *this};
    RunListFiles mListFiles{*mRunHost, mRunProfile};
    // Verdicts of runs whose records could not be written, and the runs' records for the
    // account, until the disk takes them.
    HeldRecordLines mHeldVerdicts;
    HeldSessionRecords mHeldRecords;
    std::unique_ptr<ContinuousProtection> mContinuousProtection;
    std::unique_ptr<SystemIdleTimer> mIdleTimer;
    // The account names the log-line rewrite answers, registered for the whole process.
    std::shared_ptr<UserNamesSnapshot> mLogUserNames;
    std::unique_ptr<DaemonWindows> mWindows;
    SleepAndPower mPower{*this, *this};
    DesktopNotices mNotices{*this, *this};
    AccountQuota mQuota{*this, *this};
    std::mutex mLock;
    // Set while a timer slot runs, so that a wait inside it (which runs the event loop) never
    // lets the same slot start again underneath itself.
    bool mInTick = false;
    std::atomic<bool> mStoppingForTermination{false};
    // The run's file-list writer while it runs, so that a stop can wait for it.
    QPointer<QThread> mFileListWriter;
    std::unique_ptr<FileListService> mFileListService;
    std::unique_ptr<BackgroundSizeRequests> mBackgroundSizeRequests;
    std::unique_ptr<FailureNoticeService> mFailureNotices;
    void endEnginesForTermination();
    void endFileListWriterForTermination();
};
