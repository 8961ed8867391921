#pragma once

#include "MonitorMenuModel.h"
#include "SharedFileChange.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DistributedNotificationCenter;
class NorvaneSchedulerController;
class OrgNorvaneDaemonInterface;
class QNetworkAccessManager;
class QNetworkReply;

// The monitor: the tray menu of the user's backups and the 10-second tick that keeps the menu
// and the shared state files in step with the daemon and the application. The monitor never
// backs up anything itself; it asks the daemon through small files (the scheduler state, the
// progress request, the throttle and pause files) and through the daemon's bus methods.
//
// Nothing here draws: the menu is a model, and what the user must see (an alert, a question,
// a page, the log list) leaves as a signal for the view. So the tick can never wait on a window.
// The current time comes from Clock, so a test runs the tick at any hour.
class NorvaneMonitorController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTickInterval{10000};

    // Indices of the monitor's path table.
    enum PathIndex {
        kUserDetailsPath = 0,
        kLastUserLoginDetailsFilePath = 2,
        kSessionLogsFolderPath = 3,
        kSchedulerState = 4,
        kApplicationStatusPath = 5,
        kApplicationExecName = 6,
        kApplicationExecPath = 7,
        kSchedulerSettingsFile = 29,
        kSchedulerProgress = 30,
        kBackupFailCountFilePath = 31,
        kApplicationPreferenceFile = 32,
        kCDPFilePath = 35
    };

    static inline const QString kPauseTitle = QStringLiteral("Pause Backup");
    static inline const QString kResumeTitle = QStringLiteral("Resume Backup");
    static inline const QString kShowProgressTitle = QStringLiteral("Show Progress...");
    static inline const QString kContinuousProtectionTitle = QStringLiteral("Continuous Data Protection");
    static inline const QString kUpgradeIcon = QStringLiteral("NorvaneUpgradeMenuIcon");
    static inline const QString kPauseIcon = QStringLiteral("NorvanePauseMenuIcon");
    static inline const QString kNoBackupInProgress = QStringLiteral("No backup operation is in progress");
    static inline const QString kInteractiveBackupRuns = QStringLiteral(
        "Backup is in progress. Wait till it is complete to begin the backup on this machine.");

    // The configured path of a table entry; empty for an index the table does not hold. The
    // entries of the home folder are filled with it.
    static QString pathForApplicationFile(int index);
    // The entry's format filled with an account user's name; empty without a name, and empty,
    // traced, for a name that cannot be one folder name.
    static QString userFile(int index, const QString& user);
    // Whether the account name can be one folder name; traced when it is given and cannot.
    static bool canNameFiles(const QString& user);
    static bool isNorvaneApplication();

    // Observes the center's notifications; calls the daemon on the bus.
    NorvaneMonitorController(DistributedNotificationCenter& center, const QDBusConnection& bus,
                             QObject* parent = nullptr);
    ~NorvaneMonitorController() override;

    // Puts the menu in its first state, makes the program a login item and starts the tick.
    void start(const QString& programPath);
    // One run of the 10-second tick.
    void tick();

    MonitorMenuModel& menu() { return mMenu; }
    NorvaneSchedulerController& scheduler() { return *mScheduler; }
    bool isBrandA() const { return mBrandA; }
    QString iconName() const { return mIconName; }
    QString toolTip() const { return mToolTip; }
    QString previouslyLoggedInUser() const { return mPreviouslyLoggedInUser; }
    bool isRestoreProgress() const { return mIsRestoreProgress; }
    // A switch of the menu waits for the lock of its file, which another program holds.
    bool isWaitingForSharedFile() const {
        return mWebManagementWrite.isWaiting() || mProtectionWrite.isWaiting();
    }

    // The command of a menu item, by the item's action name.
    void trigger(const QString& action);

    // The menu commands.
    void manageSchedules();
    void backupNow();
    void showErrorReport();
    void showProgress();
    void pauseResume();
    void cancelBackup();
    void viewLog();
    void launchApplication();
    void launchHelpForApp();
    void upgradeAccount();
    void updateSoftware();
    void webManagement();
    void continuousDataProtectionSelected();
    // The user's answers to the questions the controller asked.
    void onCDPYesButton();
    void onSUYesButton();

    // The notifications of the application.
    void addCdpItem();
    void removeCdpItem();
    void enableShowProgress();
    void hideShowProgress();

    // Removes the "Show Progress..." item (unless a restore runs), or inserts it.
    void setHide(bool hide);
    bool isBackupInProgress() const;
    // Whether the menu's immediate backup may be queued: not while the same user's interactive
    // backup runs, which the user is told.
    bool shouldExecuteBackup();
    bool isApplicationLaunched() const;
    // A second start of the program asked this one to come forward.
    void activate();

signals:
    void iconChanged(const QString& name);
    void toolTipChanged(const QString& text);
    void alertRequested(const QString& title, const QString& text);
    // A question with the answers Yes and No; Yes comes back as onCDPYesButton.
    void protectionQuestionRequested(const QString& title, const QString& text);
    // A question with the answers Yes and No; Yes comes back as onSUYesButton.
    void softwareUpdateOffered(const QString& title, const QString& text);
    void openUrlRequested(const QUrl& url);
    void viewLogRequested();
    void activated();
    void quitRequested();

private:
    struct LoginUsers {
        // "NorvaneUsername" (brand A) or "Username" (brand B).
        QString account;
        // "NorvaneUsername" (brand A) or "TessaryUserName" (brand B).
        QString web;
        // Always "NorvaneUsername".
        QString norvane;
    };

    LoginUsers loginUsers() const;
    QString brandTitle() const;
    QString brandToolTip() const;
    void alert(const QString& text);
    void setIcon(const QString& name);
    void setToolTip(const QString& text);
    void observeNotifications();

    // The tick's steps.
    void updateQuotaDisplay();
    void displayScheduleDetails();
    void followLastLogin();
    void triggerCutOffBackup();
    void checkAndUpdateCDPState();
    void updatePauseStatus();
    void updateLaunchItem();

    // Pause and resume.
    void readPauseStateAtStart();
    QString throttleValueToRestore(const QString& user) const;

    // Web management and the protection check mark.
    QString setWebManagementState();
    // Changes the user's entry once the state file's lock is had, without waiting for it here;
    // written runs with the outcome. A change asked while another waits takes its place.
    void writeWebManagementState(bool enable, const QString& user,
                                 std::function<void(bool written)> written = {});
    bool webManagementQuit(bool quit, bool launch);
    void checkWebmanagementState();
    bool isProtectionEnabledFor(const QString& user) const;

    QString usernameOfJobInProgress() const;
    void versionReplyFinished(QNetworkReply* reply);

    DistributedNotificationCenter& mCenter;
    bool mBrandA;
    MonitorMenuModel mMenu;
    std::unique_ptr<NorvaneSchedulerController> mScheduler;
    std::unique_ptr<OrgNorvaneDaemonInterface> mDaemon;
    QNetworkAccessManager* mNetwork = nullptr;
    QNetworkReply* mVersionReply = nullptr;
    QTimer mTick;
    QString mIconName;
    QString mToolTip;
    QString mPreviouslyLoggedInUser;
    // The throttle text in force when the user paused: never the pause's "-1".
    std::optional<QString> mSavedThrottleValue;
    bool mIsRestoreProgress = false;
    bool mProtectionSwitchOn = false;
    // The changes of shared files the menu and the tick ask for while another program holds the
    // file's lock: the window thread never waits for it.
    SharedFileChange mWebManagementWrite;
    std::function<void(bool written, const QString& error)> mWebManagementWritten;
    SharedFileChange mProtectionWrite;
};
