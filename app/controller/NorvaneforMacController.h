#pragma once

#include "AccountChangeServices.h"
#include "AccountSession.h"
#include "AppLifecycle.h"
#include "ApplicationFileIndex.h"
#include "ApplicationSchedules.h"
#include "BackupSetServices.h"
#include "ClearKeyFile.h"
#include "DaemonRequestQueue.h"
#include "DisconnectSequence.h"
#include "DropOperation.h"
#include "DropServices.h"
#include "ExclusionLists.h"
#include "FolderSizeAlert.h"
#include "HelpPages.h"
#include "InteractiveRunState.h"
#include "LocalFileList.h"
#include "MainWindowState.h"
#include "MenuState.h"
#include "MultipleMacServices.h"
#include "NorvaneSchedulerController.h"
#include "OrkaKeyFiles.h"
#include "ProgressWindowState.h"
#include "QuotaController.h"
#include "RemoteBrowserServices.h"
#include "RestoreJob.h"
#include "RestoreRequest.h"
#include "RunFileHost.h"
#include "RunReport.h"
#include "RunSummary.h"
#include "SharedFileChangeQueue.h"
#include "SheetEndDispatcher.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
#include "TransferAccountSettings.h"
#include "TwoEngineRun.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AccountChangeController;
class SyncController;
class UsedQuotaJob;
class DeletionJournalJob;
class BackupSet;
class BackupSetSizes;
class BackupSetSizeListJob;
class BackupSetTables;
class BandwidthThrottle;
class SystemIdleTimer;
struct BackupSetPaths;
class DataTransferRateController;
class DistributedNotificationCenter;
class EngineJournalWriter;
struct EngineOutputChunk;
class EngineKind;
class InteractiveRunHost;
class LocalOutlineModel;
class LoginController;
class MultipleMacController;
class PreferenceController;
class RemoteBrowser;
class RemoteTreeModel;
class SnapshotChildrenJob;
struct RemoteAccount;
class ServiceAccountRequests;
class SynchronousWrapper;
class QThread;

// The application's one controller: it holds the session of the logged-in account, names the
// application's files, keeps the state the application shares with the daemon and the monitor,
// and runs the life cycle from start-up through login and disconnect to quitting. Its categories
// are the files NorvaneforMacController_<category>.cpp; the changes of the account, the sync, the
// quota, the remote browser and the multiple-computer choice are classes of their own that it owns
// and serves. The windows render its state through ShellWindows; nothing here needs a widget.
class NorvaneforMacController : public QObject,
                                public ApplicationFileIndex,
                                public AccountChangeServices,
                                public QuotaServices,
                                public LifecycleServices,
                                public DisconnectServices,
                                public BackupSetServices,
                                public DropServices,
                                public RemoteBrowserServices,
                                public MultipleMacServices,
                                public RunFileHost {
    Q_OBJECT
public:
    // The shared controller; null until the first init().
    static NorvaneforMacController* sharedController();
    // Makes the controller on the first call (owned by the parent) and returns the first one on
    // every later call.
    static NorvaneforMacController* init(DistributedNotificationCenter& center, QObject* parent = nullptr);

    ~NorvaneforMacController() override;

    // The windows; they are given the backup side's tables to show.
    void setWindows(ShellWindows* windows);
    AccountSession& session() { return mSession; }
    ShellFlags& flags() { return mFlags; }
    const MainWindowState& mainWindowState() const { return mWindow; }
    MainWindowState& mainWindowState() { return mWindow; }
    SheetEndDispatcher& sheets() { return mSheets; }
    MenuState menuState() const override;
    // The login window's controller, made with the controller.
    LoginController& loginControllerObject() { return *mLogin; }

    // --- Life cycle ---
    void awakeFromNib();
    void applicationDidFinishLaunching();
    // Refuses an account name that cannot be a folder name; true when the login went on.
    bool onLoginSuccess();
    void launchTessaryWindow();
    void onDisconnect();
    void manageSchedules();
    // The scheduler toolbar button: the set is saved first, so that a schedule names it as shown.
    void onSchedulerButtonClick();
    void scheduleBackup();
    // The schedule strip's line, from the logged-in account's next schedule as the archive holds it.
    void displayNextSchedule();
    // A button of the first login's notice; only its schedule button asks for the schedule's edit.
    void closeAutomaticMessage(bool scheduleEdit);
    // Opens the preferences of the logged-in account.
    void showPreferencesWindow();
    // The Help menu's About window: the brand's name and the version the build set.
    void showAboutWindow();
    // After a login: the stored exclusions reach the main window as a change of them would.
    void setExcludePref();
    const ExclusionLists& exclusionLists() const { return mExclusions; }
    // Whether this computer backs up into a folder of its own in the account, and which.
    MultipleMacController& multipleMac() { return *mMultipleMac; }
    void showProgressSelectedFromMonitor();
    void activate();
    // A command of a menu, the toolbar or a button, by its action name.
    void performAction(const QString& action);
    // The close button of the main window: asks before the application quits.
    void windowShouldClose();
    // Shares the remote items selected; a private-key account shares nothing.
    void onShare(const QStringList& selectedRemotePaths);
    // Asks whether the application may quit and, when it may, stores the window frames and ends.
    void terminate();
    // Whether the windows may close: an open schedule sheet asks first.
    bool canCloseAllWindows();
    void NorvaneWillQuit();
    void CancelBackupProcess();
    void sheetDidEnd(int returnCode, const QString& context);
    QUrl websiteUrl() const;
    void openHelpPage(HelpPages::Page page);
    void renderMenus() override;
    // The operation word is "Backup" or "Restore".
    void setProgressWindowPosition(const QString& operation);
    // Where the progress window was when it closed, for the next one to open there.
    void storeProgressWindowFrame(const QRect& frame);

    // --- Logs ---
    // The session-log window over the session-logs folder.
    void showSessionLog();
    // The running logs of the Logs menu, in the desktop's program for them; a log not written yet
    // is said in a sheet.
    void showInteractiveLog();
    void showScheduledBackupLog();
    // The application's trace and interactive session log over their limits are removed.
    void cleanupLogFiles() override;
    // The session log's last line of a session, written once however often it is asked for.
    void logoutStr();

    // --- Start-up ---
    void callInstallationCountScript();
    static void executeInstallationCountScript(SynchronousWrapper& wrapper, const QUrl& url,
                                               const QString& marker);
    void updateReleaseLink();
    void revealRestoredFile();
    void setRestoreFilePath(const QString& path) { mRestoreFilePath = path; }
    // The remote item the user chose to delete, as the remote tree selects it.
    void setSelectedRemotePath(const QString& path) { mSelectedRemotePath = path; }
    // The changes of the account: deletes, move back, emptying the trash, rename.
    AccountChangeController& accountChanges() { return *mChanges; }
    // The selected row of the backup-set table and node of the local tree, as they select them;
    // empty when none is selected.
    void setSelectedBackupSetPath(const QString& path) { mSelectedBackupSetPath = path; }
    void setSelectedLocalPath(const QString& path) { mSelectedLocalPath = path; }
    // The "size of folder" message of the selected backup-set row or local node, as a sheet.
    void showFolderSize(FolderSizeAlert::From from);
    // The context menus of the local outline, for the row's path (empty for none), and of the
    // backup-set table, for its selected rows' paths.
    MenuModel localContextMenu(const QString& path) const;
    MenuModel backupSetContextMenu(const QStringList& paths) const;
    // The local tree menu's exclude toggle on the selected node.
    void excludeSelected();
    // The outline, the table and the sizes follow the account's stored lists.
    void exclusionStored();
    // The set's sizes measured again, after a change of the exclusions.
    void calculateSizeForAllFolders();
    // The folders the user chose to add to the local files table.
    void openPanelDidEnd(const QStringList& folders);
    // The proxy settings window of the login window, for the proxy settings file.
    void showProxySettings();
    // Opens the preferences on their exclusion pane, unless a job runs.
    void viewExcludedFiles();
    // The backup set's information window: the exclusions' sizes once measured on a worker.
    void showBackupSetInfo();
    void closeInfoWindow();
    // The session file of the deletion that runs or ran last.
    QString sessionFilePath() const;
    bool isQuotaTimerActive() const { return mQuotaTimer.isActive(); }
    bool isNextScheduleTimerActive() const { return mNextScheduleTimer.isActive(); }

    // --- Quota (QuotaController) ---
    QVariantMap getQuotaDetails() const { return mQuotaController->getQuotaDetails(); }
    QVariantMap updateQuotaDetails(const QVariantMap& details) {
        return mQuotaController->updateQuotaDetails(details);
    }
    void recalculateQuota(bool askedByUser) { mQuotaController->recalculateQuota(askedByUser); }
    bool isQuotaScriptRunning() const { return mQuotaController->isQuotaScriptRunning(); }
    void upgradeAccount() { mQuotaController->upgradeAccount(); }

    // --- The daemon's file-list database, as the application sees it ---
    // The listings and the quota come from the database once the daemon keeps one for the account.
    bool shouldUseLDB() const override;
    QVariant ldbDetailForKey(const QString& key) const override;
    void setLDBDetail(const QVariant& value, const QString& key) override;
    // A classic account's used quota summed from the database, stored and shown; asked again
    // while one is summed, it sums once more afterwards.
    void updateQuotaDetailsFromLDB() override;
    // The account whose database the daemon keeps: its master "<name>.ib" in the database folder.
    QString ldbUserName() const;
    // The account's database for searches and sizes, read on any thread.
    LocalFileList localFileList() const override;
    // A brand-B sub-account's root on the server ("/<name>/"), once asked for after the login.
    QString subaccountPath() const { return mLDBSubaccountPath; }
    // A file engine 1 or 2 sent ({"LDBFilePath", "LDBFileSize"}), or none; records become journals
    // of at most a thousand beside the master, for the daemon to merge. A flush hands over what
    // is queued and waits until the run's journals are complete.
    void insertRecordForEngine(const std::optional<QVariantMap>& record, int engine, bool flush);
    // Account paths the server deleted (a folder's with its trailing "/"), recorded as deleted for
    // the daemon's merge by a job, which files "delt" for the daemon once its journal is complete;
    // none when there is nothing to record.
    DeletionJournalJob* recordDeletedPaths(const QStringList& accountPaths) override;
    // The database form of a local path the run sent: under this computer's folder and, for a
    // sub-account, its root, as the daemon records it.
    QString ldbBackupPath(const QString& localPath) const;

    // --- File paths ---
    QString pathForApplicationFile(unsigned index) const override;
    // The configuration key of the index; empty outside the table and for its empty entries.
    static QString keyForApplicationFile(unsigned index);
    // The number of indexes of the table.
    static unsigned applicationFileCount();
    // The path for a write: empty, with a trace line, when the table gave no absolute path (a key
    // missing from the configuration resolves to its own text).
    QString writablePathForApplicationFile(unsigned index) const override;
    // The Orka key files of the session's account.
    OrkaKeyFiles orkaKeyFiles() const;
    // The bandwidth test of an Orka account.
    DataTransferRateController& rateTest() { return *mRateTest; }
    QString applicationName() const override;
    bool isNorvaneApplication() const override;
    QString loginDetailForKey(const QString& key) const;

    // --- Session ---
    QString currentNorvaneUserName() const { return mSession.gNorvaneUserName; }
    void setCurrentNorvaneUserName(const QString& name) { mSession.gNorvaneUserName = name; }
    QString currentTessaryUserName() const override;
    void setCurrentTessaryUserName(const QString& name);
    QString currentTessaryUserPassword() const override;
    void setCurrentTessaryUserPassword(const QString& password);
    void setSSLFlag(bool on);
    QString currentUseSSLState() const;
    void setOrkaUserStatus(bool orka, bool error);
    void setExecuterPath();
    QString currentTessaryUserAtServer() const;
    QString currentTessaryUserAtServerForScheduler() const;
    bool isJobsInProgress() const override;
    // The jobs of the main window that run now, by name; a search, backup or restore starts only
    // when there are none.
    QStringList runningJobs() const;
    bool enablePreferencesSnapshotItem() const { return !mFlags.backupRunning && !mFlags.restoreRunning; }
    // The storage-platform tool's two bandwidth-file options, built at an Orka login.
    QStringList orkaBandwidthArguments() const { return mOrkaBandwidthArguments; }
    // The last run's outcome class (RunReport::operationStatus): 0 none failed and nothing left
    // out, 1 only left out or at most 5 per cent failed, 2 more.
    static int FindOperationStatus(const RunReport::Files& files);
    // Whether the size (bytes) is plausible for the estimated time (hours).
    static bool checkEstimatedTimeRange(double size, double hours);

    // --- Backup set ---
    BackupSet& backupSet() { return *mBackupSet; }
    // The account's backup-set files; an account name that names no file gives empty paths.
    BackupSetPaths backupSetPaths() const;
    // The logged-in account as its schedules carry it.
    ApplicationSchedules::Account scheduleAccount() const;
    std::optional<NorvaneScheduleItem> sessionScheduleItem();
    // The web-management agent changed the account's backup-set files.
    void updateBackupSetFromWeb();
    BandwidthThrottle& bandwidthThrottle() { return *mThrottle; }
    // The main window's throttle controls; the window shows what they leave.
    void enableBandwidthThroutingCheckBox(bool ticked);
    void getSliderValue(int value);
    void pauseResume();
    // The total of the set's sizes so far against the quota, into the main window.
    void calculateTotalBackupSize();
    void backupSetSizeMeasured(const QString& path, quint64 bytes);
    // The folder sizes the daemon's background calculation stored in the size list, into the
    // backup-set table.
    void pollBackupSetChange() override;
    // The local outline of the main window and the place it shows, made on first use.
    LocalOutlineModel& localOutline();
    void selectLocalPlace(const QString& place);
    // Hidden files are no longer shown: the set's hidden entries go and the set is saved.
    void resetBackupSet();
    // Rows of the backup-set table taken out of the set (its delete key); the open rows stay open.
    void deleteBackupSet(const QStringList& rows);
    // The row leaves the local files table; what the backup set holds stays as it is.
    void deleteDefaultBackupSet(const QString& place);
    BackupSetSizes& backupSetSizes() { return *mSizes; }
    // The writes of the set's size list for the daemon, which go on off the window thread.
    BackupSetSizeListJob& sizeListWrites() { return *mSizeList; }
    // The local files and backup-set tables of the main window.
    BackupSetTables& backupSetTables() { return *mTables; }
    ApplicationSchedules& schedules() { return mSchedules; }
    // The application's scheduler window's controller: the logged-in account's items.
    NorvaneSchedulerController& scheduler() { return mScheduler; }
    // The drops of the main window's views, made on first use.
    DropOperation& dropOperation();
    // The Time Machine notice, when a volume holds a Time Machine folder that the set takes in.
    void displayTimeMachineMessageIfInBackupSet(const QStringList& paths);
    void displayTimeMachineMessage();

    // --- State shared with the other programs ---
    void setInteractiveBackupStatus();
    void clearInteractiveBackupStatus() override;
    bool isCDPRunnning() const;
    bool isScheduleJobRunning() const;
    QString cdpState() override;
    void updateCdpFileWithSelectionState(bool on) override;
    void cdpStateModifiedFromMonitor();
    // The check box as the user or the preferences set it; the file follows the box.
    void setCdpCheckboxState(bool on);
    void writeWebManagementState(bool on, const QString& user) override;
    void initialiseWebManagement() override;
    void writeOrkaStatusToFile() override;
    void storeSSLFlag(bool on) override;
    void storeTotalQuota(const QString& megabytes) override;
    void notifyDaemonWithOpCode(const QString& code) override;
    void cleanExecutables() override;
    void killPreviousTessaryIntRsyncExcutables();

    // --- Interactive backup (app/runs) ---
    enum class BackupOrigin { Button, DraggedRows };
    // Where a start stopped; Started once the run was handed on. AwaitingSharedFile: the start goes
    // on once another program lets go of the multiple-computer file's lock (or says it did not,
    // FileLocked, when the lock stayed taken).
    enum class BackupStart {
        Started,
        JobRunning,
        ScheduleKept,
        QuotaExceeded,
        EmptySet,
        SetNotSaved,
        AwaitingSharedFile,
        FileLocked,
        LoggedOut
    };
    // The backup button and menu item, or a drop of rows with the dragged paths.
    BackupStart executeBackupFrom(BackupOrigin origin, const QStringList& draggedPaths = {});
    // False when a scheduled backup of the account runs and the user keeps it.
    bool shouldExecuteBackup();
    void loadBackupDefaults();
    // Brand A's rule: the free quota, rounded, is 10 MB or less.
    bool isQuotaExceeded() const;
    // A classic account whose quota a backup must not overrun: its lists are trimmed to the free
    // quota before each engine's first start.
    bool hasQuotaToKeep() const;
    // The total quota (megabytes) of an account whose quota is kept; none for another.
    std::optional<double> totalQuotaToKeep() const;
    const InteractiveRunState& interactiveRun() const { return mRun; }
    // The run's fields the handling of the engines' error texts sets.
    InteractiveRunState& interactiveRun() { return mRun; }
    const ProgressWindowState& runWindowState() const { return mRunWindow; }
    // The account's engine kind: its command lines, its password variable.
    const EngineKind& runEngineKind() const;
    // The storage password for the transfer tool started next: it goes into that child's
    // environment only, never into this program's.
    void SavePassword();
    const QProcessEnvironment& nextChildEnvironment() const { return mNextChildEnvironment; }
    // The cancel file the application's own tools watch: "1" lets them go on, "3" stops them.
    void startRSyncOperation();
    void stopRSyncOperation();
    // The run's folder of lists and key file goes, with all in it.
    void deleteProcessFileList();
    // The account's private key in clear for one call of the tool; gone when the object goes.
    ClearKeyFile pvtKeySessionFileForUser(const QString& user) const;
    // The run's key file ("tskey.txt" in the run's folder); gone when the object goes.
    ClearKeyFile interactiveKeyFile() const;
    // The record of the application's own transfer tools, kept by its runs.
    QString transferProcessesPath() const;
    // The application's side of the interactive backups and their current or last run.
    InteractiveRunHost& interactiveRunHost() { return *mRunHost; }
    // The quota lines of a run's end (see _Reports.cpp).
    void writeHardLimitDetailsToLogSendnotification();
    void writeQuotaExcededDetailsToLogSendnotification();
    // A chunk of output of the run's engine 1 or 2, as the run hands it over: the progress window
    // shows the figures and the current file it brings.
    void feedRunProgress(const EngineOutputChunk& chunk, int engine);
    // The run is over: the progress window closes, and the run's end is logged and reported once.
    void endInteractiveRun(const TwoEngineRun::Result& result);
    // The ends the engines' end decisions take before the run's own end, which then changes
    // nothing: both engines used up their retries; the quota ran out.
    void endRunForConnectionFailure();
    void stopRunForQuota();
    // The run could not go on (its tool could not be started, the account's key did not match).
    void endFailedRun(const QString& reason);
    void showRunFailedSheet(bool restore, const QString& reason);
    // From an engine's second retry on, the run goes on without the tunnel only when the user
    // says so in a sheet (answer true); this program's tunnel then stops, and the daemon
    // preference turns it off for the later runs too.
    void askToLeaveRunTunnel(const std::function<void(bool leave)>& answer);
    void leaveRunTunnel();
    void turnRunTunnelOff();

    // --- Restore (app/runs) ---
    // The restore button on the set of the tree or the search panel; true when the window is to
    // ask for the folder, whose answer comes to openPanelForRestoreDidEnd ("" for Cancel).
    bool OnRestoreButton(const QStringList& restoreSet, bool fromSearchPanel) override;
    // The toolbar's Restore and the File menu's: the set the tree's boxes tick.
    void onRestore();
    bool saveRestoreSet();
    void openPanelForRestoreDidEnd(const QString& folder);
    void loadRestoreDefaults();
    // The restore of a set whose snapshot roots gave way to their children.
    void startRestoreRun(const QStringList& remotePaths, const QString& destination);
    void endRestoreRun(const TwoEngineRun::Result& result);

    // --- Remote browser (app/browser) ---
    // The remote outline's listings, snapshots, folder sizes, version and share sheets and search.
    RemoteBrowser& remoteBrowser() { return *mBrowser; }

    // RunFileHost
    QString runFilePath(const QString& key) const override;
    void logRunLine(const QString& line) override;
    void stopRun() override;

signals:
    // The exclusion lists or the hidden-file switch changed: the changed entries of the user's list.
    void preferenceDidChange(const QVariantMap& modified);
    void manageSchedulesRequested();
    void quitRequested(int exitCode);
    void installationCountFinished();
    // The sub-account root was asked for: subaccountPath() holds it, empty when none came.
    void subaccountPathFetched();
    void enablePreferencesSnapshotItemChanged();
    // A control sent an action that nothing here handles (a control with no behaviour yet).
    void actionNotHandled(const QString& action);

private:
    friend class InteractiveRunHost;
    friend class InteractiveEngineEnds;
    friend class InteractiveErrorHost;

    explicit NorvaneforMacController(DistributedNotificationCenter& center, QObject* parent);
    // A notice the user only acknowledges, over the main window.
    void showAlertSheet(const QString& context, const QString& text) override;
    // A change of a shared file ended: a lock that stayed taken is told to the user, naming the file,
    // and any other failure is traced; true when the change was made.
    bool sharedFileChangeEnded(LockAttempt outcome, const QString& error, const QString& notDone,
                               const QString& file);
    void changeMultipleMacState(const QString& notDone, SharedFileChange::Try attempt,
                                std::function<void(bool stored)> then) override;
    // Runs once every shared-file change asked for before it has ended.
    void afterSharedFileChanges(std::function<void()> then);
    // How many shared-file changes ended with their lock taken, so that a step knows whether one
    // of its changes did.
    int mLockedSharedFileChanges = 0;
    void observeMonitor();
    void watchScheduler();
    // The account's schedule in the edit sheet over the main window, once the set it names is saved.
    void editScheduleOverMainWindow();
    QString scheduleDestination(const QString& norvaneUser) const;
    void showFolderSizeMessage(const QString& text) override;
    void addSheetHandlers();
    void preferenceChangedNotification();
    void shownHiddenFilesChanged(bool snapshotsChanged);
    void watchPreferences();

    // LifecycleServices
    void fetchSubaccountPath() override;
    void deleteProcessFilesForAllAccounts(const QString& storageUser) override;
    void moveEncDetailsForUser(const QString& storageUser) override;
    void postNotification(const QString& name) override;
    void loadQuotaDetails() override { mQuotaController->loadQuotaDetails(); }
    void startNextScheduleTimer() override;
    void refreshLocalFiles() override;
    void fetchPreferenceValuesFromFile() override;
    bool isMultipleMacEnabled() override;
    void setupToolbar() override;
    void updateSearchMenu() override;
    void displayQuotaExceedOnLogin() override { mQuotaController->displayQuotaExceedOnLogin(); }
    void renewProxySettings() override;
    void resetAllScheduleJobs() override;
    void loadCheckState() override;
    void showMainWindow() override;
    void loadUsersBackupSet() override;
    void replaceQuotaTimer() override;
    void fetchFilesFromServer(const QString& remotePath) override;
    // The application's trace; the parts of the application still to come answer with a line
    // of it, so that a run of the shell shows where they will act.
    void trace(const QString& line) override;

    // BackupSetServices
    void initializeListing() override;
    void showFirstLoginNotice(const QStringList& addedFolders) override;
    void createScheduleForDefaultBackupSet() override;
    void reloadBackupSetTable() override;
    void saveBackupSetForSizeCalculation() override;
    void pathsAddedToBackupSet(const QStringList& paths) override;

    // DropServices
    bool isDropRefused() override;
    void setDraggedFilePaths(const QStringList& paths) override;
    DraggedFileSizes::Inputs draggedSizeInputs() override;
    void ExecuteBackup(const QStringList& paths) override;
    void ExecuteRestore(const QStringList& remotePaths, const QString& destination) override;
    void showPermissionDenied() override;

    // DisconnectServices
    void closeBandwidthTestWindow() override;
    bool shoulQuit() override;
    void stopRemoteListing() override;
    bool hasBackupSetSelection() override;
    void clearBackupSetSelection() override;
    void cancelWebRequests() override;
    void cancelDeleteRequest() override;
    void showSearchPanel() override;
    void closeDeletionSheets() override;
    void resetQuotaDisplay() override;
    void closeSearchPanel() override;
    void closeProgressWindow() override;
    void closeSessionWindows() override;
    void loginWindowDefaults() override;
    void emptyBackupSet() override;
    void playSound(const QString& name) override;
    void resetProgressWindow() override;
    void stopNextScheduleTimer() override;
    void writeLogoutLine() override;
    void showLoginWindow() override;

    void renderMainWindow() override;
    QString ldbBackupPrefix() const;
    // The steps of a backup start, in their order.
    void resetProgressForBackup();
    void nameComputerFolderForOrka();
    // The multiple-computer state the run backs up with is made before the run goes on: its
    // changes wait for the file's lock off the window thread, and then tells whether each was
    // made or the lock stayed taken.
    void settleMultipleMacChoice(std::function<void(bool locked)> then);
    void readMultipleMacChoice();
    BackupStart continueBackupFrom(BackupOrigin origin, const QStringList& draggedPaths);
    // A start that waits for the multiple-computer file: another start is refused meanwhile.
    bool mBackupStartWaiting = false;
    void prepareRunThumbnails();
    void prepareProgressWindow();
    void takeQuotaAtStart();
    void nameSessionFile(int operation);
    RestoreJob::Setup restoreSetup(const QString& destination);
    void beginRestoreRun(const QString& destination, const QString& traceLine);
    void afterRestoreTunnelStart(const std::function<void()>& step);
    void executeVersionRestore(const QString& listPath, const QString& destination,
                               const QString& versionName);
    void showQuotaExceededSheet();
    void showEmptyBackupSetSheet();
    void openMultipleMacFolder();
    void startTunnelForRun();
    void renderRunWindow();
    // The one place a run whose checks passed is handed to the engines.
    void launchBackupRun(const QStringList& paths);
    double runElapsedSeconds() const;
    void showRunElapsedTime();
    void followBackupSetTotal(quint64 total);
    // The ends of a run: false when the run's end was taken already.
    bool takeRunEnd(const QString& traceLine);
    void askUsedQuotaAfterBackup();
    void finishRunEnd();
    // Files the run for the daemon's merge, as a restore ("rstr") or a backup ("bckp").
    void fileRunForDaemon(bool restore = false);
    void showStoredTreeAfterBackup();
    void closeRunWindow();
    void showRunEndSheet(const SheetRequest& request);
    // The sheet of a restore that brought every file back.
    SheetRequest restoredSheet() const;
    void endCancelledRun();
    void endCompletedRun(const TwoEngineRun::Result& result);
    void sendNotificationReports(const QString& message);
    // The extended attributes of the Time Machine folders a backup sent or a restore brought back.
    void backupXattributes();
    void searchXattributesIn(const QStringList& paths);
    // The storage login of the run's uploads, as the account is logged in now.
    TransferAccountSettings::Account runTransferAccount();
    void sessionLogsUploadWithOperationsDetails(const QVariantMap& details) override;
    void recordRunCounts(const TwoEngineRun::Result& result);
    RunSummary::Counters runSummaryCounters(const TwoEngineRun::Result& result) const;
    void accountForFilesNotBackedUp(const TwoEngineRun::Result& result);
    // What the run did with its files and left out, for its outcome class.
    RunReport::Files runFiles(const TwoEngineRun::Result& result) const;
    void recordCountsSoFar();
    void writeQuotaLineOnce(const QString& line);
    void bindBackupSetToAccount();
    void bindThrottleToAccount();
    void renderThrottle();
    void startIdleTimer();
    void renderLoginWindow();
    void quitDuringRun();
    void startRateTest(bool download);
    void watchMounts();
    void followLocalFilesSelection();
    void stopInstallationCount();
    void stopSubaccountRequest();
    void showRunningLog(unsigned index, const QString& missing);
    void reloadQuotaDetails() override { mQuotaController->reloadQuotaDetails(); }
    void recalculateOrkaQuota() override { mQuotaController->recalculateOrkaQuota(); }
    RemoteAccount remoteAccount() const override;
    void startRemoteListing(const QString& path, bool refresh) override;
    void setRemoteBusySheet(const QString& title, const QString& cancelAction = {},
                            const QString& detail = {}) override;
    // AccountChangeServices
    QString selectedRemotePath() const override { return mSelectedRemotePath; }
    void removeTickedSearchRows() override;
    // The local tree's and the backup-set table's commands, and the File menu's Connect.
    bool performLocalSideAction(const QString& action);
    void sortData();
    void revealBackupSetItem();
    void BrowseAndSelectFiles();
    void onConnect();

    static QPointer<NorvaneforMacController> sShared;

    DistributedNotificationCenter& mCenter;
    ShellWindows* mWindows = nullptr;
    AccountSession mSession;
    ShellFlags mFlags;
    MainWindowState mWindow;
    SheetEndDispatcher mSheets;
    QTimer mNextScheduleTimer;
    QTimer mQuotaTimer;
    DaemonRequestQueue mDaemonRequests;
    // The changes of shared files the user asks for in the main window (the exclude toggle, the
    // multiple-computer choice), made in order without the window's thread waiting for a lock.
    SharedFileChangeQueue mSharedFileChanges;
    // A tick in the local outline: the set takes the tree's lists and is saved.
    void localTreeEdited();
    std::unique_ptr<BackupSet> mBackupSet;
    std::unique_ptr<BandwidthThrottle> mThrottle;
    std::unique_ptr<BackupSetSizes> mSizes;
    std::unique_ptr<BackupSetSizeListJob> mSizeList;
    std::unique_ptr<BackupSetTables> mTables;
    // The account's folders and files as the remote outline shows them; listings fill it.
    std::unique_ptr<RemoteTreeModel> mRemoteTree;
    // The local tree's set and rules, and the outline that shows them.
    std::unique_ptr<LocalOutlineModel> mOutline;
    ApplicationSchedules mSchedules;
    NorvaneSchedulerController mScheduler{NorvaneSchedulerController::Variant::Application};
    SystemIdleTimer* mIdleTimer = nullptr;
    // Lists the snapshot roots of a restore set before the restore starts.
    QPointer<SnapshotChildrenJob> mSnapshotChildren;
    bool mQuitRequested = false;
    // Made once the remote tree and the login are; declared before what may render the menus as it
    // ends, since the menus ask whether they work.
    std::unique_ptr<QuotaController> mQuotaController;
    std::unique_ptr<AccountChangeController> mChanges;
    std::unique_ptr<SyncController> mSync;
    std::unique_ptr<RemoteBrowser> mBrowser;
    std::unique_ptr<MultipleMacController> mMultipleMac;
    QPointer<UsedQuotaJob> mUsedQuota;
    bool mUsedQuotaAgain = false;
    ExclusionLists mExclusions;
    QStringList mOrkaBandwidthArguments;
    // The jobs the menus were last rendered with: a change is written to the trace, so that a
    // command that stayed unavailable says which job held it.
    QStringList mJobsShownInMenus;
    QString mRestoreFilePath;
    RestoreRequest mRestoreRequest;
    QString mSelectedRemotePath;
    QString mSelectedBackupSetPath;
    // While the information window is open; a measurement started for an earlier opening is
    // dropped.
    bool mInfoWindowOpen = false;
    int mInfoGeneration = 0;
    QString mSelectedLocalPath;
    QPointer<QThread> mInstallationCount;
    std::weak_ptr<SynchronousWrapper> mInstallationRequest;
    QPointer<QThread> mSubaccountRequestThread;
    std::weak_ptr<SynchronousWrapper> mSubaccountRequest;
    QString mLDBSubaccountPath;
    std::unique_ptr<ServiceAccountRequests> mAccountRequests;
    std::unique_ptr<LoginController> mLogin;
    std::unique_ptr<PreferenceController> mPreferences;
    std::unique_ptr<DataTransferRateController> mRateTest;
    std::unique_ptr<DropOperation> mDrops;
    bool mLoginShown = false;
    InteractiveRunState mRun;
    ProgressWindowState mRunWindow;
    QProcessEnvironment mNextChildEnvironment;
    // Failed encryption checks the engine ends count; the user's button starts it afresh, a retry
    // does not.
    int mEncryptionFailureCount = 0;
    // While a run goes on, the throttle's rate follows the preferences every few seconds.
    QTimer mThrottleInfoTimer;
    // Shows the run's elapsed time while its window is open.
    QTimer mRunElapsedTimer;
    // The journals of the files the run sent, from its first record to its end.
    std::shared_ptr<EngineJournalWriter> mJournalWriter;
    // Last, so that the run and its engines end before anything they use.
    std::unique_ptr<InteractiveRunHost> mRunHost;
};
