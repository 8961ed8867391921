/*
 * Drives the scheduler window: it refreshes the job list, creates immediate backups, and stops or
 * deletes jobs, reporting to the window through signals. Jobs live in the Schedules archive,
 * changed through a queue or the model and read back into the model; a small state file carries a
 * code that says idle, run queued or stop requested. For queued changes the archive comes first
 * and the code is written only after the change succeeded. Stopping and deleting take two steps:
 * the request stores what is pending and asks a question, and confirm carries it out or drops it.
 */
#include "NorvaneSchedulerController.h"

#include "Clock.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

// A frequency code, whereas the next two are status codes. The number 1 means hourly as one and in
// progress as the other, so they must not be mixed.
constexpr int kOnce = 0;
constexpr int kInProgress = 1;
constexpr int kCompleted = 3;
// Added to the present for the due time of an immediate job: a click at 10:00:00 makes it due at
// 10:00:45, which leaves time for the archive change and the state code that follow.
constexpr int kImmediateLeadSeconds = 45;

// The state codes are text because they are compared with the trimmed contents of the state file.
const QString kIdle = QStringLiteral("0");
const QString kImmediateQueued = QStringLiteral("2");
const QString kStopRequested = QStringLiteral("3");

const QString kAlreadyScheduled =
    QStringLiteral("Immediate schedule has already been scheduled. Please try after it completes.");
const QString kAlreadyMarked =
    QStringLiteral("You already have a scheduled job that has been marked for immediate backup.");
const QString kImmediateScheduled =
    QStringLiteral("The immediate backup has been scheduled, it will commence in a few seconds");

// Maps an index to the key its path is configured under. Keys are looked up literally, so their
// spelling, "DeamonPreferencePath" included, must agree with the configuration. Two indexes share
// "ApplicationPreferenceFile" and resolve to the same path.
const std::map<int, QString>& pathTable() {
    using C = NorvaneSchedulerController;
    static const std::map<int, QString> table{
        {C::kUserDetailsPath, "UserDetailsPath"},
        {C::kLastUserLoginDetailsFilePath, "LastUserLoginDetailsFilePath"},
        {C::kSessionLogsFolderPath, "SessionLogsFolderPath"},
        {C::kSchedulerState, "SchedulerState"},
        {C::kApplicationStatusPath, "ApplicationStatusPath"},
        {C::kApplicationExecName, "ApplicationExecName"},
        {C::kApplicationExecPath, "ApplicationExecPath"},
        {C::kApplicationRootFolderPath, "ApplicationRootFolderPath"},
        {C::kDeamonPreferencePath, "DeamonPreferencePath"},
        {C::kApplicationPreferenceFileStandardised, "ApplicationPreferenceFile"},
        {C::kBackupsetPath, "BackupsetPath"},
        {C::kMultiplePCStateFilePath, "MultiplePCStateFilePath"},
        {C::kInteractiveTraceFilePath, "InteractiveTraceFilePath"},
        {C::kMonitorTraceFilePath, "MonitorTraceFilePath"},
        {C::kDaemonTraceFilePath, "DaemonTraceFilePath"},
        {C::kInteractiveSessionLog, "InteractiveSessionLog"},
        {C::kScheduledBackupLog, "ScheduledBackupLog"},
        {C::kLogsFolderPath, "LogsFolderPath"},
        {C::kSchedulerSettingsFile, "SchedulerSettingsFile"},
        {C::kApplicationPreferenceFile, "ApplicationPreferenceFile"},
        {C::kSchedulerPreferencesFilePath, "SchedulerPreferencesFilePath"},
        {C::kWebManagementLogFilePath, "WebManagementLogFilePath"},
    };
    return table;
}

// The backup set of an account: a non-empty array in its backup-set file.
bool holdsBackupSet(const QString& path) {
    // The tests stop at the first failure, so the file is parsed only if it exists. A file with an
    // empty list counts as no backup set.
    return !path.isEmpty() && QFileInfo::exists(path) && !PropertyList::read(path).toList().isEmpty();
}

// The user name becomes part of a path, so one that isPlainName rejects gives an empty path, which
// the callers treat as no backup set.
QString backupSetFile(const QString& user) {
    if (!PathTemplate::isPlainName(user))
        return QString();
    return QDir::cleanPath(PathTemplate::fill(
        NorvaneSchedulerController::pathForApplicationFile(NorvaneSchedulerController::kBackupsetPath),
        {user}));
}

} // namespace

// Connects the refresh timer but does not start it; setWindowVisible does that. The first read
// here gives configuredSchedules its contents before any refresh.
NorvaneSchedulerController::NorvaneSchedulerController(Variant variant, QObject* parent)
    : QObject(parent), mVariant(variant) {
    mRefreshTimer.setInterval(kRefreshIntervalMs);
    connect(&mRefreshTimer, &QTimer::timeout, this, &NorvaneSchedulerController::ReloadSchedules);
    mModel.readSchedules();
}

// An index without an entry gives an empty string. Only the three indexes tested below get the
// home folder filled in; other values come back as configured, so the kBackupsetPath template
// still has its place for the user name, which backupSetFile fills.
QString NorvaneSchedulerController::pathForApplicationFile(int index) {
    const auto found = pathTable().find(index);
    if (found == pathTable().end())
        return QString("");
    const QString value = TSLocalizedString(found->second);
    // The last login's details and the preferences are the desktop user's, in his home.
    if (index == kLastUserLoginDetailsFilePath || index == kApplicationPreferenceFileStandardised ||
        index == kApplicationPreferenceFile)
        return QDir::cleanPath(PathTemplate::fill(value, {HostPaths::homeFolder()}));
    return value;
}

void NorvaneSchedulerController::traceFor(Variant variant, const QString& message) {
    if (variant == Variant::Application)
        TSLogger::logInteractiveTrace(message);
    else
        TSLogger::logMonitorTrace(message);
}

// Takes the time and zone as they are at the call, so make new rules for each use instead of
// keeping them.
NextRunRules NorvaneSchedulerController::rulesNow() {
    return NextRunRules(Clock::now(), QTimeZone::systemTimeZone());
}

// The monitor shows the jobs of all accounts, the application only those whose username is
// mShownUser. The checks inside this class read the model directly and so work on the unfiltered
// list.
QList<NorvaneScheduleItem> NorvaneSchedulerController::configuredSchedules() const {
    if (mVariant == Variant::Monitor)
        return mModel.configuredSchedules();
    QList<NorvaneScheduleItem> shown;
    for (const NorvaneScheduleItem& item : mModel.configuredSchedules())
        if (item.username() == mShownUser)
            shown.append(item);
    return shown;
}

// Also runs on each tick of the refresh timer. The model is updated before the signal, so a
// receiver that asks for the jobs gets the new list.
void NorvaneSchedulerController::ReloadSchedules() {
    mModel.reloadSchedules();
    emit schedulesChanged();
}

void NorvaneSchedulerController::manageSchedules() {
    ReloadSchedules();
    emit windowRequested();
}

// Starting a QTimer that is already running restarts its interval, so repeated calls with true
// leave it alone; otherwise they could keep putting the next refresh off.
void NorvaneSchedulerController::setWindowVisible(bool visible) {
    if (visible && !mRefreshTimer.isActive())
        mRefreshTimer.start();
    else if (!visible)
        mRefreshTimer.stop();
}

void NorvaneSchedulerController::alert(const QString& text) {
    emit alertRequested(TSLocalizedString("ApplicationName"), text);
}

// Only a missing file reads as idle. After any other load result the text itself counts, trimmed
// so that "0" with a line end still equals kIdle; an empty text does not, and backupNow then takes
// the scheduler for busy.
QString NorvaneSchedulerController::schedulerStateText() const {
    const StateTextFile::Contents stored = StateTextFile::load(pathForApplicationFile(kSchedulerState));
    return stored.status == StateTextFile::Status::Missing ? kIdle : stored.text.trimmed();
}

// Unlike schedulerStateText, this tells a missing file from one that holds "0", and writes only
// over the latter. A code already there, such as a requested stop, is kept, and no file is
// created.
void NorvaneSchedulerController::queueOverIdleState() {
    const StateTextFile::Contents stored = StateTextFile::load(pathForApplicationFile(kSchedulerState));
    if (stored.status == StateTextFile::Status::Read && stored.text.trimmed() == kIdle)
        writeSchedulerState(kImmediateQueued);
}

// A failure is only traced and callers get no result, so an archive change made before it stays in
// place.
void NorvaneSchedulerController::writeSchedulerState(const QString& code) {
    QString error;
    if (!tessaryExtension::saveToFile(code, pathForApplicationFile(kSchedulerState), &error))
        trace(QString("The scheduler state %1 could not be written: %2").arg(code, error));
}

// Empty means "keep the destination the item has". That is the answer without a state file, and
// for an undecided choice unless onlyOneMeansFolder is true, in which case the undecided entry is
// converted like any other.
QString NorvaneSchedulerController::immediateDestination(const QString& user, bool onlyOneMeansFolder) const {
    const MultipleMacState state(pathForApplicationFile(kMultiplePCStateFilePath));
    if (!QFileInfo::exists(state.filePath()))
        return QString();
    const MultipleMacState::Entry entry = state.entryFor(user);
    if (entry.choice != MultipleMacState::Choice::Undecided || onlyOneMeansFolder)
        return SchedulerModel::destinationForEntry(entry);
    return QString();
}

void NorvaneSchedulerController::backupNow() {
    // A callable asked on each click; when it answers false the click ends without a message.
    if (!mShouldExecuteBackup())
        return;
    // The order matters: the model must be current before the test for jobs, and the file must be
    // gone before the state is read, because a missing file counts as idle. A code "2" left behind
    // with no jobs in the archive therefore does not block a new backup.
    mModel.readSchedules();
    if (mModel.configuredSchedules().isEmpty())
        QFile::remove(pathForApplicationFile(kSchedulerState));
    const QString state = schedulerStateText();
    if (mBackupNowItem && state == kIdle)
        mBackupNowItem.reset();
    if (state != kIdle) {
        alert(kAlreadyScheduled);
        return;
    }
    // A click while the item waits for the archive's lock asks for nothing more.
    if (mArchiveChanges.isWaiting())
        return;
    // The due time is fixed here, at the click; waiting for the archive's lock uses up part of the
    // 45 seconds.
    const std::optional<NorvaneScheduleItem> item = buildBackupNowItem();
    if (!item) {
        alert(QStringLiteral("Please login to the Norvane and configure a backup set"));
        return;
    }
    // Each callback holds its own copy of the item, because it may run after this function has
    // returned.
    mArchiveChanges.enqueue(
        [item = *item](QString* error) {
            return SchedulesArchive::tryUpdate(
                [&item](QList<NorvaneScheduleItem>& items) {
                    items.append(item);
                    return true;
                },
                error);
        },
        [this, item = *item](LockAttempt outcome, const QString& error) {
            backupNowItemAdded(item, outcome, error);
        });
}

// Only an item the archive holds is queued for the daemon; one that could not join it is told
// for what it is, never as a missing login or backup set.
void NorvaneSchedulerController::backupNowItemAdded(const NorvaneScheduleItem& item, LockAttempt outcome,
                                                    const QString& error) {
    // Read again whatever the outcome, as the archive may have changed while the item waited. Only
    // the Done path goes on to remember the item, signal the window and write the code.
    mModel.readSchedules();
    if (outcome == LockAttempt::Busy) {
        trace("The immediate backup was not scheduled: " + error);
        alert(SharedFileChange::busyNotice(QStringLiteral("The immediate backup was not scheduled"),
                                           SchedulesArchive::path()));
        return;
    }
    if (outcome != LockAttempt::Done) {
        alert(QStringLiteral("The immediate backup was not scheduled: ") + error);
        return;
    }
    mBackupNowItem = item;
    emit schedulesChanged();
    emit noticeRequested(TSLocalizedString("ApplicationName"), kImmediateScheduled);
    // Comes after the item has joined the archive, so the daemon is not told of a run whose job is
    // not there yet.
    writeSchedulerState(kImmediateQueued);
}

// Starts from the constructor's defaults and replaces only the account fields. The password goes
// in as the login details hold it, so it must already be in the scrambled form that setPassword
// takes. SSL ends up on only for the exact text "YES"; a missing entry leaves it off.
NorvaneScheduleItem NorvaneSchedulerController::itemForLogin(const LoginDetails::Details& login) {
    NorvaneScheduleItem item;
    item.setUserAtServer(login.userAtServer());
    item.setUsername(login.username());
    item.setServerName(login.serverName());
    item.setPassword(login.values().value(LoginDetails::kPassword).toString());
    item.setNorvaneUserName(login.accountUser(NorvaneScheduleItem::isNorvaneApplication()));
    item.setSSL(login.values().value("SSL").toString());
    return item;
}

// The frequency has to be set because a new item is daily. Desktop notification is switched on
// here although it is off by default.
NorvaneScheduleItem NorvaneSchedulerController::immediateItemForLogin(const LoginDetails::Details& login) {
    NorvaneScheduleItem item = itemForLogin(login);
    item.setFrequency(kOnce);
    item.setScheduleTime(Clock::now().toLocalTime().addSecs(kImmediateLeadSeconds));
    item.setScheduleType(0);
    item.setStatus(0);
    item.setDisplayDesktopNotification(true);
    return item;
}

// Combines the saved login, the destination from the multiple-PC state and the report settings of
// an existing job of the same account. No login and no usable backup set both give nullopt, which
// is why backupNow has one message for the two.
std::optional<NorvaneScheduleItem> NorvaneSchedulerController::buildBackupNowItem() {
    trace(QStringLiteral("Start of scheduleImmeadiateBackup In SchedulerController"));
    const LoginDetails::Details login =
        LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read();
    if (login.isEmpty())
        return std::nullopt;
    const bool brandA = NorvaneScheduleItem::isNorvaneApplication();
    const QString account = login.accountUser(brandA);
    NorvaneScheduleItem item = immediateItemForLogin(login);
    // With false, an undecided choice gives an empty string, and the item keeps its default "My
    // Norvane".
    const QString destination = immediateDestination(account, false);
    if (!destination.isEmpty())
        item.setDestination(destination);
    const QString quotaServer = login.quotaServerName();
    // Falls back to the login entry filed under tessaryUserName when no quota server name is
    // stored.
    item.setQuotaServerName(quotaServer.isEmpty() ? login.entry(login.tessaryUserName()) : quotaServer);
    const QList<NorvaneScheduleItem>& items = mModel.configuredSchedules();
    // Matches on norvaneUserName, not username, and takes the first hit in list order, so with
    // several jobs for the account the first one's report settings are used. Without a hit the
    // defaults stay and no report is mailed.
    const auto sameAccount =
        std::find_if(items.cbegin(), items.cend(), [&account](const NorvaneScheduleItem& other) {
            return other.norvaneUserName() == account;
        });
    if (sameAccount != items.cend()) {
        item.setSendEmailNotification(sameAccount->sendEmailNotification());
        item.setEmailids(sameAccount->emailids());
        item.setNotifyOnFailure(sameAccount->notifyOnFailure());
        item.setSendLogExtract(sameAccount->sendLogExtract());
    }
    const QString setFile = backupSetFile(account);
    // Stricter than scheduleImmeadiateBackup, which only asks that the file exists: here it must
    // also hold a non-empty list.
    if (!holdsBackupSet(setFile))
        return std::nullopt;
    item.setProcessReferenceFile(setFile);
    return item;
}

// Adds the job through the model and, unlike backupNow, neither checks nor writes the state code
// itself. Without a login or a backup-set file it alerts the user and asks for the application to
// be launched.
void NorvaneSchedulerController::scheduleImmeadiateBackup() {
    const LoginDetails::Details login =
        LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read();
    const QString application = pathForApplicationFile(kApplicationExecPath);
    if (login.isEmpty()) {
        alert(QStringLiteral("Login to Norvane using the Norvane for Linux application atleast once"));
        emit launchApplicationRequested(application);
        return;
    }
    const QString setFile = backupSetFile(login.accountUser(NorvaneScheduleItem::isNorvaneApplication()));
    if (setFile.isEmpty() || !QFileInfo::exists(setFile)) {
        alert(QStringLiteral("Login to Norvane for Linux to configure a backup set"));
        emit launchApplicationRequested(application);
        return;
    }
    NorvaneScheduleItem item = immediateItemForLogin(login);
    item.setProcessReferenceFile(setFile);
    // The list signal and the notice go out only when the model reports the job as added.
    if (mModel.norvaneaddSchedulerDetails(item)) {
        emit schedulesChanged();
        emit noticeRequested(TSLocalizedString("ApplicationName"), kImmediateScheduled);
    }
}

// Adds a one-time copy of the selected job and leaves the selected job itself as it is. Without a
// selection nothing happens.
void NorvaneSchedulerController::ImmidiatelyRunSchedule(const std::optional<NorvaneScheduleItem>& selected) {
    if (!selected)
        return;
    if (selected->status() == kInProgress) {
        alert(kAlreadyMarked);
        return;
    }
    // Brings along the account, backup-set file and report switches. It leaves the weekday list
    // empty, so the list is set again below, and frequency, time and status are replaced for the
    // immediate run.
    NorvaneScheduleItem copy = selected->copyWithZone();
    copy.setFrequency(kOnce);
    copy.setScheduleTime(Clock::now().toLocalTime().addSecs(kImmediateLeadSeconds));
    copy.setStatus(0);
    // The application converts the user's entry even when the state file does not exist; the
    // monitor gets an empty string in that case and keeps the copied destination.
    const QString destination = mVariant == Variant::Application
                                    ? SchedulerModel::destinationForEntry(
                                          MultipleMacState(pathForApplicationFile(kMultiplePCStateFilePath))
                                              .entryFor(copy.norvaneUserName()))
                                    : immediateDestination(copy.norvaneUserName(), true);
    if (!destination.isEmpty())
        copy.setDestination(destination);
    copy.setQuotaServerName(selected->quotaServername());
    // Taken from the new due time, not from today: a run requested on Monday at 23:59:30 is due on
    // Tuesday at 00:00:15 and is filed under Tuesday.
    copy.setSelectedDaysForSchedule({rulesNow().weekdayOf(copy.scheduleTime())});
    // Carries the refusal from the archive change to the follow-up. Both may run after this
    // function has returned, so a local variable captured by reference would no longer exist.
    auto refused = std::make_shared<bool>(false);
    changeArchive(
        QStringLiteral("The scheduled job was not marked to run now"),
        [copy, refused](QList<NorvaneScheduleItem>& items) {
            *refused = std::any_of(items.cbegin(), items.cend(),
                                   [](const NorvaneScheduleItem& item) { return item.frequency() == kOnce; });
            // Decided on the list handed to the change, not on the model's earlier copy, so a
            // one-time job added in the meantime is noticed. Any one-time job refuses the run,
            // whatever its account or status.
            if (*refused)
                return false;
            items.append(copy);
            return true;
        },
        [this, refused](bool made) {
            if (made) {
                // The application makes the state file when the daemon has not made it yet.
                if (mVariant == Variant::Application &&
                    StateTextFile::load(pathForApplicationFile(kSchedulerState)).status ==
                        StateTextFile::Status::Missing)
                    writeSchedulerState(kImmediateQueued);
                else
                    queueOverIdleState();
            }
            if (*refused)
                alert(kAlreadyMarked);
            emit schedulesChanged();
        });
}

// Only asks the question; confirm writes the stop code. Without a selection it does nothing but
// trace.
void NorvaneSchedulerController::stopRunningSchedule(const std::optional<NorvaneScheduleItem>& selected) {
    TSLogger::logInteractiveTrace(QStringLiteral("Start of stopRunningSchedule In SchedulerController"));
    if (selected && selected->status() != kInProgress) {
        alert(
            (mVariant == Variant::Application ? QStringLiteral("Select") : QStringLiteral("Please select")) +
            QStringLiteral(" the respective scheduled job that is currently in progress to stop the backup "
                           "operation of the same."));
    } else if (selected) {
        // Stored before the signal, because a directly connected receiver may call confirm at
        // once, and confirm writes the stop code only when an item is pending.
        mPendingStop = selected;
        emit questionAsked(Question::StopTransfer,
                           QStringLiteral("Are you sure you wish to stop the scheduled backup operation?"),
                           QStringLiteral("Proceed"), QStringLiteral("Cancel"), true);
    }
    TSLogger::logInteractiveTrace(QStringLiteral("Exit of stopRunningSchedule In SchedulerController"));
}

// One job in progress refuses the whole selection, so it is never deleted in part. The reminder to
// select a job depends on the unfiltered list and stays away when that is empty.
void NorvaneSchedulerController::deleteSchedule(const QList<NorvaneScheduleItem>& selected) {
    if (selected.isEmpty()) {
        if (!mModel.configuredSchedules().isEmpty())
            alert(QStringLiteral("Select a scheduled job that you wish to delete."));
        return;
    }
    if (std::any_of(selected.cbegin(), selected.cend(),
                    [](const NorvaneScheduleItem& item) { return item.status() == kInProgress; })) {
        alert(QStringLiteral("You cannot delete a scheduled job which is in progress."));
        return;
    }
    // Set before the question goes out, since confirm may run during the signal and takes its list
    // from here.
    mPendingDelete = selected;
    emit questionAsked(Question::DeleteSchedule,
                       mVariant == Variant::Application
                           ? QStringLiteral("Are you sure you wish to delete the scheduled job?")
                           : QStringLiteral("Are you sure you wish to delete the Scheduled job?"),
                       QStringLiteral("Yes"), QStringLiteral("No"), false);
}

// Either answer clears what is pending, so a second call for the same question has no effect.
void NorvaneSchedulerController::confirm(Question question, bool proceed) {
    if (question == Question::StopTransfer) {
        // The stop is asked for through the state code alone; the code names no job and the
        // archive is not touched.
        if (proceed && mPendingStop)
            writeSchedulerState(kStopRequested);
        mPendingStop.reset();
        return;
    }
    // Takes the list and empties the member in one step, so the early return for "No" clears it
    // too.
    const QList<NorvaneScheduleItem> doomed = std::exchange(mPendingDelete, {});
    if (!proceed || doomed.isEmpty())
        return;
    changeArchive(QStringLiteral("The scheduled job was not deleted"), SchedulerModel::removing(doomed),
                  [this](bool made) {
                      // A queued "2" must not outlive the deleted job. A missing file reads as
                      // idle and is skipped, so this does not create one.
                      if (made && schedulerStateText() != kIdle)
                          writeSchedulerState(kIdle);
                      // Sent after a failure as well, because changeArchive has re-read the model
                      // by then.
                      emit schedulesChanged();
                  });
}

// Queues the change, and once its outcome is known re-reads the model before calling then, so the
// follow-up works on the current list. notDone opens both the trace and the alert. Both functions
// are moved into the callbacks because these may run after the return.
void NorvaneSchedulerController::changeArchive(const QString& notDone,
                                               std::function<bool(QList<NorvaneScheduleItem>&)> change,
                                               std::function<void(bool made)> then) {
    mArchiveChanges.enqueue(
        [change = std::move(change)](QString* error) { return SchedulesArchive::tryUpdate(change, error); },
        [this, notDone, then = std::move(then)](LockAttempt outcome, const QString& error) {
            mModel.readSchedules();
            // Each failure is traced, but only a busy archive raises an alert here; then learns of
            // any failure through made being false.
            if (outcome != LockAttempt::Done)
                trace(notDone + ": " + error);
            if (outcome == LockAttempt::Busy)
                alert(SharedFileChange::busyNotice(notDone, SchedulesArchive::path()));
            then(outcome == LockAttempt::Done);
        });
}

// A job that is no longer in the list counts as completed too, so a caller waiting for its end is
// not left waiting after it was removed. The list is the one from the model's last read.
bool NorvaneSchedulerController::isItemCompleted(const NorvaneScheduleItem& item) const {
    return item.status() == kCompleted || !SchedulerModel::indexOfItem(mModel.configuredSchedules(), item);
}
