#pragma once

#include "EditSheetState.h"
#include "ErrorReport.h"
#include "LoginDetails.h"
#include "NextRunRules.h"
#include "NorvaneScheduleItem.h"
#include "SchedulerModel.h"
#include "SharedFileChangeQueue.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// The scheduler window's controller without the window: the schedule list and its refresh, the
// immediate backup of the monitor's menu and of the toolbar, stopping a running scheduled backup
// and deleting schedules, with the scheduler state file that tells the daemon about them, the edit
// sheet's saving and the menu's error report. The monitor and the application each make one of
// their variant; a window of the widget kit renders it and forwards the user's choices, and a test
// drives it alone.
//
// Questions and messages for the user go out as signals; the answer to a question comes back
// through confirm(), so that no step here waits for the user.
class NorvaneSchedulerController : public QObject {
    Q_OBJECT
public:
    enum class Variant { Monitor, Application };
    enum class Question { StopTransfer, DeleteSchedule };

    // Indices of the class's file-path table; the configuration key, not the index, is shared.
    enum FilePath {
        kUserDetailsPath = 0,
        kLastUserLoginDetailsFilePath = 2,
        kSessionLogsFolderPath = 3,
        kSchedulerState = 4,
        kApplicationStatusPath = 5,
        kApplicationExecName = 6,
        kApplicationExecPath = 7,
        kApplicationRootFolderPath = 8,
        kDeamonPreferencePath = 10,
        kApplicationPreferenceFileStandardised = 13,
        kBackupsetPath = 14,
        kMultiplePCStateFilePath = 15,
        kInteractiveTraceFilePath = 16,
        kMonitorTraceFilePath = 17,
        kDaemonTraceFilePath = 18,
        kInteractiveSessionLog = 19,
        kScheduledBackupLog = 20,
        kLogsFolderPath = 21,
        kSchedulerSettingsFile = 29,
        kApplicationPreferenceFile = 32,
        kSchedulerPreferencesFilePath = 33,
        kWebManagementLogFilePath = 34,
    };

    static constexpr int kRefreshIntervalMs = 10000;

    explicit NorvaneSchedulerController(Variant variant = Variant::Monitor, QObject* parent = nullptr);

    Variant variant() const { return mVariant; }
    // The configured path of a table index; the empty string for any other index.
    static QString pathForApplicationFile(int index);

    SchedulerModel& model() { return mModel; }
    // The items the window lists: the application's shows only its logged-in account's, while
    // every change still works on the whole archive.
    QList<NorvaneScheduleItem> configuredSchedules() const;
    // The application's logged-in account, by its storage user name.
    void setShownUser(const QString& storageUser) { mShownUser = storageUser; }
    void ReloadSchedules();

    // The monitor's menu: "Schedule", "Error Report" and "Backup Now". The immediate item joins the
    // archive without the window's thread waiting for the archive's lock: while another program
    // holds it, the item waits its turn, and a lock that stays taken is told as such.
    void manageSchedules();
    void showErrorReport();
    void backupNow();
    bool isWaitingForSchedules() const { return mArchiveChanges.isWaiting(); }
    // Whether an immediate backup may start; the monitor refuses one while the same user's
    // interactive backup runs.
    void setShouldExecuteBackup(std::function<bool()> check) { mShouldExecuteBackup = std::move(check); }
    bool isCondifugeredBackupNowItem() const { return mBackupNowItem.has_value(); }

    // The immediate item from the last login, for the archive; none without login details or
    // without a non-empty backup set.
    std::optional<NorvaneScheduleItem> buildBackupNowItem();
    // The same item without destination, quota server and e-mail settings; without login
    // details or backup set it says so and starts the application.
    void scheduleImmeadiateBackup();

    // The toolbar, on the selected items (none, or the one row of the monitor's table).
    void ImmidiatelyRunSchedule(const std::optional<NorvaneScheduleItem>& selected);
    void stopRunningSchedule(const std::optional<NorvaneScheduleItem>& selected);
    void deleteSchedule(const QList<NorvaneScheduleItem>& selected);
    // The user's answer to the last question asked.
    void confirm(Question question, bool proceed);
    // Whether a job the window knew has ended: it left the list, or it is marked completed.
    bool isItemCompleted(const NorvaneScheduleItem& item) const;

    // The edit sheet. editSchedule() fills it for the selected item and asks for it to open, or
    // says why not; saving keeps it open while the input or the archive refuses.
    enum class SaveResult { Closed, StaysOpen };
    EditSheetState& sheet() { return mSheet; }
    bool isEditingSchedule() const { return mIsEditingSchedule; }
    void editSchedule(const std::optional<NorvaneScheduleItem>& selected);
    // The application's logged-in account as an item with its session's values, none before a
    // login; new schedules are made from it rather than from the last login's details.
    using SessionItem = std::function<std::optional<NorvaneScheduleItem>()>;
    void setSessionItem(SessionItem item) { mSessionItem = std::move(item); }
    // The application's rule for where a saved schedule of an account backs up to; without one,
    // the account's multiple-computer entry names it once the account decided.
    using DestinationRule = std::function<QString(const QString& norvaneUser)>;
    void setDestinationRule(DestinationRule rule) { mDestinationRule = std::move(rule); }
    // A new schedule: the logged-in account's, 45 seconds from now; without one, the last login's
    // account's, proposed for this evening.
    void newSchedule();
    SaveResult updateSchedulerEditWindow();
    void cancelSchedulerEditWindow();
    // The application's main window asks to schedule its account's backup: the edit sheet opens
    // over the main window for the first of the account's items that is not a once job due within
    // five minutes, or for the proposed item (the account's session values, the time a new
    // schedule gets) when it has none. Refused while one of the account's jobs runs.
    void scheduleBackup(const NorvaneScheduleItem& proposed);
    // Whether the windows may close, asked before the program ends. An open sheet is cancelled,
    // with a message, and the answer is always yes.
    bool canCloseAllWindows();
    // The end of a session: an open sheet's changes go without a question (the user already chose
    // to end the session) and every window of the scheduler closes, so that nothing of the account
    // stays on the screen and the next session starts with no sheet open.
    void closeAllWindows();

    // The error report of the menu: opening checks for login details and fills the form; sending
    // checks the form and posts it on a thread of its own, so the program's timers go on.
    ErrorReport::Context reportContext(const QString& user) const;
    void sendErrorReport(const ErrorReport::Form& form);
    bool isSendingErrorReport() const { return mReportSending; }

    // The refresh runs only while the window shows.
    void setWindowVisible(bool visible);
    bool isRefreshing() const { return mRefreshTimer.isActive(); }
    void setRefreshInterval(int milliseconds) { mRefreshTimer.setInterval(milliseconds); }

    // The rules at the current time in the local zone.
    static NextRunRules rulesNow();

signals:
    void schedulesChanged();
    void windowRequested();
    // The form to open, empty but for the user name, its label and the subject.
    void errorReportRequested(const QString& nameLabel, const QString& userName, const QString& subject);
    void errorReportSending(bool sending);
    // The report went out; the form closes.
    void errorReportSent();
    // A message with the one button "OK", titled with the application's name.
    void alertRequested(const QString& title, const QString& text);
    // The in-window notice.
    void noticeRequested(const QString& title, const QString& text);
    // A question with a button that goes ahead and one that does not; the answer comes back
    // through confirm().
    void questionAsked(NorvaneSchedulerController::Question question, const QString& text,
                       const QString& proceedButton, const QString& cancelButton, bool proceedIsDefault);
    void launchApplicationRequested(const QString& program);
    void sheetRequested();
    void sheetClosed();
    // Every window of the scheduler is to close (closeAllWindows()).
    void allWindowsClosed();
    // The application's main window: a message sheet with "OK", and the edit sheet over it.
    void mainWindowAlertRequested(const QString& title, const QString& text);
    void mainWindowSheetRequested();

private:
    // The trace of the program the controller serves: the monitor's or the application's.
    static void traceFor(Variant variant, const QString& message);
    void trace(const QString& message) const { traceFor(mVariant, message); }
    // A job of the last login's account, with its server and scrambled password.
    static NorvaneScheduleItem itemForLogin(const LoginDetails::Details& login);
    // That job as an immediate backup: once, 45 seconds from now, with a desktop notice.
    static NorvaneScheduleItem immediateItemForLogin(const LoginDetails::Details& login);
    void alert(const QString& text);
    // The stored code, "0" when the file is missing.
    QString schedulerStateText() const;
    // "2" over a stored "0" only: the daemon creates the file, so a missing one stays missing.
    void queueOverIdleState();
    void writeSchedulerState(const QString& code);
    void backupNowItemAdded(const NorvaneScheduleItem& item, LockAttempt outcome, const QString& error);
    // A change of the archive the window asked for, made once its lock is had, after the changes
    // asked for before it, without the window's thread waiting for the lock; then runs with
    // whether the change was made, the list read again. A lock that stays taken is told, naming
    // the archive, with what was not done; any other failure is traced.
    void changeArchive(const QString& notDone, std::function<bool(QList<NorvaneScheduleItem>&)> change,
                       std::function<void(bool made)> then);
    QString immediateDestination(const QString& user, bool onlyOneMeansFolder) const;
    void closeSheet();
    void openNewItemSheet(const NorvaneScheduleItem& item);
    void prepareSheet(const NorvaneScheduleItem& item, bool isNew);
    std::optional<NorvaneScheduleItem> itemToScheduleBackup(const QString& storageUser) const;
    void showApplicationErrorReport();
    QString accountLoginDetailsFile(const QString& account) const;
    void traceExclusionLists() const;
    void fillSheetPreferences(const NorvaneScheduleItem& item);
    void setSavedDestination(NorvaneScheduleItem& item) const;
    void saveSheetPreferences(const NorvaneScheduleItem& item);
    bool storeEditedItem(const NorvaneScheduleItem& item);

    Variant mVariant;
    QString mShownUser;
    SchedulerModel mModel;
    QTimer mRefreshTimer;
    std::function<bool()> mShouldExecuteBackup = [] { return true; };
    SessionItem mSessionItem = [] { return std::nullopt; };
    DestinationRule mDestinationRule;
    std::optional<NorvaneScheduleItem> mBackupNowItem;
    std::optional<NorvaneScheduleItem> mPendingStop;
    EditSheetState mSheet;
    bool mIsEditingSchedule = false;
    bool mReportSending = false;
    QList<NorvaneScheduleItem> mPendingDelete;
    SharedFileChangeQueue mArchiveChanges;
};
