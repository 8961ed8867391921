/*
 * Keeps a failure state file for each user and tells the user when a scheduled job has kept
 * failing. One method records a failure in that file; the check reads it, shows the notice when it
 * is due and then resets the count. Changes to the file go through changeStateFile, which loads,
 * edits and writes under one lock. Showing a notice stores backupFailedUserName, and the window's
 * schedule and report actions work from that name. An error report is gathered on the calling
 * thread and sent on another, and its outcome is queued back to the controller.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "BackupFailureNotice.h"
#include "Clock.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "DateFormat.h"
#include "ErrorReport.h"
#include "FailureNoticeView.h"
#include "FileLock.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <chrono>

namespace {

// File-path table entries read here only.
constexpr unsigned kInteractiveTraceFilePath = 18;
constexpr unsigned kInteractiveSessionLog = 21;
constexpr unsigned kMonitorExecPath = 75;
constexpr unsigned kMonitorExecName = 76;
// The longest a caller waits for the state file's lock; after five seconds the change is dropped
// and traced.
constexpr std::chrono::seconds kStateLockWait{5};

// The user whose failures are counted: the account user of brand A, the storage user of B.
QString failureUser(const NorvaneScheduleItem& item, bool brandA) {
    // The same choice has to be made wherever the state file is named or a schedule is matched to
    // a user, or a count would be written under one name and looked up under another.
    return brandA ? item.norvaneUserName() : item.username();
}

// The monitor reads and clears "ViewScheduleDetails" in the same file, so every change is
// made under its lock on what is stored at that moment.
template <typename Change> bool changeStateFile(const QString& path, Change change) {
    // The lock is taken before the load and its object lives until the return, so no change the
    // monitor makes under the same lock can fall between reading and writing. The result is true
    // only when a new state was written.
    FileLock lock(path);
    if (lock.lock(kStateLockWait) != FileLock::Result::Acquired) {
        trace(QString("The backup failure state %1 stays locked; it is not changed").arg(path));
        return false;
    }
    // A file that exists but cannot be read ends the change here: treating it as empty would
    // replace whatever it holds with a fresh dictionary.
    const PropertyList::Contents stored = PropertyList::load(path);
    if (stored.status == PropertyList::Status::Unreadable) {
        trace(QString("The backup failure state %1 cannot be read; it is not written over").arg(path));
        return false;
    }
    // An empty optional tells the callback that there is no stored state, which differs from a
    // stored dictionary without entries.
    const std::optional<QVariantMap> current = stored.status == PropertyList::Status::Read
                                                   ? std::optional<QVariantMap>(stored.value.toMap())
                                                   : std::nullopt;
    // The callback returns nothing to leave the file as it is. The function then returns false,
    // just as it does for a failed write, so false does not by itself mean an error.
    const std::optional<QVariantMap> next = change(current);
    return next && PropertyList::write(path, *next);
}

} // namespace

// A failed scheduled run counts towards the notice; the count begins with the first failure.
void NorvaneDaemonController::writeBackupFailureCountToFile(const NorvaneScheduleItem& item,
                                                            const QString& message) {
    const QString user = failureUser(item, isNorvaneApplication());
    // The name becomes part of a file path through the template, so one that is not a plain name
    // is dropped before a path is built from it.
    if (!PathTemplate::isPlainName(user))
        return;
    const QString path = fillTemplate(pathForApplicationFile(kBackupFailCountFilePath), {user});
    // Taken before the wait for the lock, so up to five seconds of waiting do not shift the time
    // of the failure.
    const QDateTime now = Clock::now();
    changeStateFile(path, [&](const std::optional<QVariantMap>& state) -> std::optional<QVariantMap> {
        const std::optional<QVariantMap> next =
            BackupFailureNotice::recordFailure(state, user, message, item.scheduleTime(), now);
        if (!next)
            return next;
        // A stored ScheduleTime means the count was already running, and the trace gives the whole
        // days since then; otherwise this failure began the count and the trace gives its start
        // time.
        if (state && state->contains("ScheduleTime"))
            trace(QString("SBFN:%1  Writen to file.\n")
                      .arg(BackupFailureNotice::wholeDaysSince(state->value("ScheduleTime").toDateTime(),
                                                               now)));
        else
            trace(
                QString("SBFN schedule time written to file:%1\n")
                    .arg(DateFormat::format(next->value("ScheduleTime").toDateTime(), "%Y-%m-%d %H:%M:%S")));
        return next;
    });
}

// Tells the user once a job has failed for the number of days he chose (7 unless he set it).
void NorvaneDaemonController::checkBackupFailurNotification(const NorvaneScheduleItem& item) {
    const QString user = failureUser(item, isNorvaneApplication());
    if (!PathTemplate::isPlainName(user))
        return;
    const QString path = fillTemplate(pathForApplicationFile(kBackupFailCountFilePath), {user});
    // No file means no recorded failure, so the preferences need not be read.
    if (!QFileInfo::exists(path))
        return;
    // This is a copy read without the lock. The message shown below comes from it, so the reset
    // that follows cannot take the text away.
    const QVariantMap state = PropertyList::readDictionary(path);
    const int threshold = BackupFailureNotice::thresholdDays(
        ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
            .readOrDefaults()
            .user(user)
            .backupFailDays());
    const BackupFailureNotice::Decision decision =
        BackupFailureNotice::decide(state, user, threshold, Clock::now(), !isConsoleUserNameNIL());
    // A decision to show counts only together with a reset. Without a reset nothing is shown and
    // the count runs on.
    if (!decision.reset)
        return;
    if (decision.show) {
        initializeBackupFailuerWindowDetails(item, int(decision.days),
                                             state.value("BackupFailureMsg").toString());
        trace(QString("SBFN display:%1\n").arg(decision.days));
    }
    // The reset comes after the notice and also runs when nothing was shown. If it fails, for
    // instance on a locked file, the old state stays and the next check decides on it again.
    resetBackupFailureCount(item);
    trace(QString("SBFN reset:%1\n").arg(decision.days));
}

bool NorvaneDaemonController::resetBackupFailureCount(const NorvaneScheduleItem& item) {
    const QString user = failureUser(item, isNorvaneApplication());
    if (!PathTemplate::isPlainName(user))
        return false;
    const QString path = fillTemplate(pathForApplicationFile(kBackupFailCountFilePath), {user});
    return changeStateFile(path, [&](const std::optional<QVariantMap>& state) -> std::optional<QVariantMap> {
        // With no stored state there is nothing to reset, and returning nothing keeps a file from
        // being created just to hold an empty count.
        if (!state)
            return std::nullopt;
        return BackupFailureNotice::stateAfterReset(*state, user);
    });
}

FailureNoticeView* NorvaneDaemonController::failureNoticeView() {
    // Null when the daemon has no windows, so each caller tests the result before using it.
    return mWindows ? mWindows->failureNotice() : nullptr;
}

// Without a desktop session the notice goes out as a desktop notification.
void NorvaneDaemonController::initializeBackupFailuerWindowDetails(const NorvaneScheduleItem& item, int days,
                                                                   const QString& message) {
    const bool brandA = isNorvaneApplication();
    // Stored before the window is looked up, because the window's actions later take the user from
    // here and not from the schedule item.
    backupFailedUserName = brandA ? item.norvaneUserName() : item.username();
    const QString text = BackupFailureNotice::mainText(days, backupFailedUserName, message);
    FailureNoticeView* window = failureNoticeView();
    if (!window) {
        showDesktopNotification(notificationInfoForMessage(text));
        return;
    }
    window->showNotice(BackupFailureNotice::windowTitle(brandA, backupFailedUserName), text,
                       BackupFailureNotice::assistanceText(brandA, TSLocalizedString("SupportEmailAddress")));
}

void NorvaneDaemonController::displayNoScheduledJobsAlert(const QString& user) {
    // The name is replaced here as well, so the actions of this notice refer to this user and not
    // to the one of an earlier notice.
    backupFailedUserName = user;
    const bool brandA = isNorvaneApplication();
    FailureNoticeView* window = failureNoticeView();
    if (!window) {
        showDesktopNotification(notificationInfoForMessage(BackupFailureNotice::noJobsText(user)));
        return;
    }
    window->showNotice(BackupFailureNotice::windowTitle(brandA, user), BackupFailureNotice::noJobsText(user),
                       BackupFailureNotice::assistanceText(brandA, TSLocalizedString("SupportEmailAddress")));
}

bool NorvaneDaemonController::isScheduleExistForBackupFailedUser(const QString& user) const {
    const bool brandA = isNorvaneApplication();
    // The archive is read anew on each call, so a schedule deleted since the notice appeared is no
    // longer found. The names must match exactly, and an empty archive gives false.
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        if ((brandA ? item.norvaneUserName() : item.username()) == user)
            return true;
    }
    return false;
}

// The monitor opens its scheduler window when it finds the flag, and clears it.
void NorvaneDaemonController::viewScheduleDetails() {
    if (!PathTemplate::isPlainName(backupFailedUserName) ||
        !isScheduleExistForBackupFailedUser(backupFailedUserName))
        return;
    const QString path =
        fillTemplate(pathForApplicationFile(kBackupFailCountFilePath), {backupFailedUserName});
    // The flag is written before the monitor is started, so that it is there when the monitor
    // looks. A flag already set is left alone, and a missing state begins as a dictionary holding
    // just the flag.
    changeStateFile(path, [](const std::optional<QVariantMap>& state) -> std::optional<QVariantMap> {
        if (state && state->value("ViewScheduleDetails").toBool())
            return std::nullopt;
        QVariantMap next = state.value_or(QVariantMap());
        next["ViewScheduleDetails"] = true;
        return next;
    });
    // The second entry is tried only when the first could not be started. Both are started
    // detached, so the monitor does not end with the daemon.
    if (!QProcess::startDetached(pathForApplicationFile(kMonitorExecPath), {}))
        QProcess::startDetached(pathForApplicationFile(kMonitorExecName), {});
}

void NorvaneDaemonController::viewLogFromFailurMessage() {
    if (mWindows)
        mWindows->showSessionLogs(pathForApplicationFile(kSessionLogsFolderPath));
}

void NorvaneDaemonController::sendErorReportFromFailurMessage() {
    FailureNoticeView* window = failureNoticeView();
    if (!window)
        return;
    const bool brandA = isNorvaneApplication();
    window->showReportForm(backupFailedUserName, ErrorReport::subjectFor(brandA),
                           brandA ? "Norvane Username:" : "Tessary Username:");
}

void NorvaneDaemonController::closeErrorMsgWindow() {
    if (FailureNoticeView* window = failureNoticeView())
        window->closeNotice();
}

namespace {

QString logText(const QString& path) {
    // An empty path gives an empty text instead of an attempt to load it, so every log keeps its
    // place in the report's list.
    return path.isEmpty() ? QString() : tessaryExtension::loadStringFromFile(path);
}

ErrorReport::Context reportContext(const NorvaneDaemonController& controller, const QString& user) {
    ErrorReport::Context context;
    context.brandA = controller.isNorvaneApplication();
    context.version = ErrorReport::programVersion();
    context.systemName = TSUtility::operatingSystemName();
    context.systemVersion = TSUtility::MacOSVersionWithBugfix();
    const QString details = NorvaneDaemonController::fillTemplate(
        controller.pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath), {user});
    if (QFileInfo::exists(details)) {
        const QuotaFile::Figures quota = QuotaFile(details).read();
        context.totalQuota = quota.total;
        context.usedQuota = quota.used;
    }
    // The casts give the braced list one element type, which the loop needs to deduce it. The logs
    // are added in this order.
    for (unsigned index : {unsigned(NorvaneDaemonController::kScheduledBackupLog), kInteractiveSessionLog,
                           kInteractiveTraceFilePath, unsigned(NorvaneDaemonController::kDaemonTraceFilePath),
                           unsigned(NorvaneDaemonController::kMonitorTraceFilePath)})
        context.logs << logText(controller.pathForApplicationFile(index));
    context.releaseDate = TSLocalizedString("ReleaseDate");
    return context;
}

} // namespace

void NorvaneDaemonController::sendErrorReport() {
    FailureNoticeView* window = failureNoticeView();
    // The flag is set until the outcome of the previous report has come back, so a second press of
    // Send does not start a second thread.
    if (!window || *mErrorReportSending)
        return;
    const ErrorReport::Form fields = window->reportForm();
    // The check comes before the flag is set: a form with a problem leaves Send usable once the
    // alert is closed.
    if (const std::optional<QString> problem = ErrorReport::validationAlert(fields)) {
        window->alert(applicationName(), TSLocalizedString(*problem));
        return;
    }
    window->setReportSending(true);
    *mErrorReportSending = true;
    trace("Start of sendErrorReport: In SchedulerController");
    // The logs and figures are read here, before the thread starts, because they are reached
    // through the controller. The thread gets finished copies of all it needs.
    const QString text = ErrorReport::reportText(fields, reportContext(*this, fields.userName));
    const SynchronousWrapper::Request request = ErrorReport::request(
        TSLocalizedString("AccountServiceHost"), TSLocalizedString("SupportEmailAddress"), fields, text);
    // The thread and the queued call hold their own share of the flag.
    const std::shared_ptr<std::atomic<bool>> sending = mErrorReportSending;
    QString proxyUser;
    QString proxyPassword;
    const bool proxyCredentials = isProxyEnabledPassword(&proxyUser, &proxyPassword);
    // The controller lives as long as the process; the thread hands its outcome back to it.
    QThread* sender = QThread::create([this, request, sending, proxyCredentials, proxyUser, proxyPassword] {
        SynchronousWrapper wrapper;
        if (proxyCredentials)
            wrapper.SetUserName(proxyUser, proxyPassword);
        SynchronousWrapper::Error error;
        wrapper.ConnectRequest(request, &error);
        const bool sent = error.isNull();
        // Windows must be touched on the controller's thread, so the outcome is queued to it
        // instead of being handled on the sender's.
        QMetaObject::invokeMethod(
            this,
            [this, sent, sending] {
                *sending = false;
                // The window is looked up again because it may have gone while the report was
                // being sent. The flag is cleared before this test, so a missing window does not
                // block later reports.
                FailureNoticeView* window = failureNoticeView();
                if (!window)
                    return;
                window->setReportSending(false);
                // After a failure the form stays open with what the user typed, ready for another
                // try.
                if (sent)
                    window->closeReportForm();
                else
                    window->alert(applicationName(),
                                  TSLocalizedString("Report couldn't be sent successfully.Try again"));
            },
            Qt::QueuedConnection);
    });
    // The thread object has no parent; it is deleted through the event loop once it has finished.
    connect(sender, &QThread::finished, sender, &QObject::deleteLater);
    sender->start();
}
