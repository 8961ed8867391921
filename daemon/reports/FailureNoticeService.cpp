/*
 * Keeps the per-user failure state on disk, shows the failure notice when the rules call for it,
 * and serves the notice's links and its report form. writeBackupFailureCountToFile() records a
 * failure; checkBackupFailurNotification() reads the state, shows the notice and then resets the
 * count. Changes to the state go through changeStateFile(). Showing a notice also sets
 * backupFailedUserName, which the links use afterwards, so they refer to the notice shown last.
 * The error report is prepared on the calling thread, sent on another, and its result is queued
 * back.
 */
#include "FailureNoticeService.h"

#include "ApplicationPreferences.h"
#include "BackupFailureNotice.h"
#include "Clock.h"
#include "DaemonFileIndex.h"
#include "DaemonTrace.h"
#include "DateFormat.h"
#include "DictionaryFile.h"
#include "ErrorReport.h"
#include "FailureNoticeHost.h"
#include "FailureNoticeView.h"
#include "FileLock.h"
#include "NorvaneScheduleItem.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "SchedulesArchive.h"
#include "SynchronousWrapper.h"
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
// The calling thread may stand still this long; after that the change is given up, not made
// without the lock.
constexpr std::chrono::seconds kStateLockWait{5};
using Index = DaemonFileIndex;

// The user whose failures are counted: the account user of brand A, the storage user of B.
QString failureUser(const NorvaneScheduleItem& item, bool brandA) {
    // The name serves both as part of the state file's path and as "BackupFailUser" inside it, so
    // recording, checking and resetting must all take it from here.
    return brandA ? item.norvaneUserName() : item.username();
}

// The monitor reads and clears "ViewScheduleDetails" in the same file, so every change is
// made under its lock on what is stored at that moment.
template <typename Change> bool changeStateFile(const QString& path, Change change) {
    // Taken before the file is loaded and held until after the write; loading first could
    // overwrite a change the monitor makes in between.
    FileLock lock(path);
    if (lock.lock(kStateLockWait) != FileLock::Result::Acquired) {
        trace(QString("The backup failure state %1 stays locked; it is not changed").arg(path));
        return false;
    }
    const DictionaryFile::Contents stored = DictionaryFile(path).load();
    // Kept apart from a missing file: treated as missing, it would be replaced by a fresh state
    // and the count would be lost.
    if (stored.status == DictionaryFile::Status::Unreadable) {
        trace(QString("The backup failure state %1 cannot be read; it is not written over").arg(path));
        return false;
    }
    const std::optional<QVariantMap> current = stored.status == DictionaryFile::Status::Read
                                                   ? std::optional<QVariantMap>(stored.values)
                                                   : std::nullopt;
    // The change gets nothing when there is no stored state, and runs while the lock is held, so
    // it must not call this function for the same file again.
    const std::optional<QVariantMap> next = change(current);
    // A change that returns nothing leaves the file as it is. The result is then false, just as
    // after a failed write, so false only says that nothing new was stored.
    return next && PropertyList::write(path, *next);
}

} // namespace

FailureNoticeService::FailureNoticeService(FailureNoticeHost& host) : mHost(host) {}

void FailureNoticeService::writeBackupFailureCountToFile(const NorvaneScheduleItem& item,
                                                         const QString& message) {
    const QString user = failureUser(item, mHost.isNorvaneApplication());
    // The name becomes part of a file path, so a name that is not plain gets no state at all.
    if (!PathTemplate::isPlainName(user))
        return;
    const QString path =
        PathTemplate::fill(mHost.pathForApplicationFile(Index::kBackupFailCountFilePath), {user});
    // Taken once, so that the rule and the trace below work with the same time.
    const QDateTime now = Clock::now();
    // The captures by reference hold because changeStateFile() calls the function before it
    // returns and does not keep it.
    changeStateFile(path, [&](const std::optional<QVariantMap>& state) -> std::optional<QVariantMap> {
        const std::optional<QVariantMap> next =
            BackupFailureNotice::recordFailure(state, user, message, item.scheduleTime(), now);
        if (!next)
            return next;
        // The old state tells the two cases apart: with a first failure's time this one was added
        // to the count, without it a new streak was begun. The trace is written before the file
        // is, so it does not prove that the write succeeded.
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

void FailureNoticeService::checkBackupFailurNotification(const NorvaneScheduleItem& item) {
    const QString user = failureUser(item, mHost.isNorvaneApplication());
    if (!PathTemplate::isPlainName(user))
        return;
    const QString path =
        PathTemplate::fill(mHost.pathForApplicationFile(Index::kBackupFailCountFilePath), {user});
    // No file means that no failure was recorded for this user, so the preferences need not be
    // read.
    if (!QFileInfo::exists(path))
        return;
    // Read without the lock, for the decision only; the reset below loads the file again under the
    // lock.
    const QVariantMap state = DictionaryFile(path).read();
    const int threshold = BackupFailureNotice::thresholdDays(
        ApplicationPreferences(mHost.pathForApplicationFile(Index::kApplicationPreferenceFile))
            .readOrDefaults()
            .user(user)
            .backupFailDays());
    // With a threshold of 7 and a count of 7 the notice says 7 days and the count is reset. With
    // nobody at the console the notice is skipped, but the reset still follows.
    const BackupFailureNotice::Decision decision =
        BackupFailureNotice::decide(state, user, threshold, Clock::now(), !mHost.isConsoleUserNameNIL());
    if (!decision.reset)
        return;
    if (decision.show) {
        // The narrowing to int loses nothing, as only 1 to 99 days are shown.
        initializeBackupFailuerWindowDetails(item, int(decision.days),
                                             state.value("BackupFailureMsg").toString());
        trace(QString("SBFN display:%1\n").arg(decision.days));
    }
    // Without the reset the next check would reach the same decision and show the notice again.
    // The notice takes its message from the state read above, so the order does not affect its
    // text.
    resetBackupFailureCount(item);
    trace(QString("SBFN reset:%1\n").arg(decision.days));
}

// Answers whether a reset state was stored: false when the file is missing, locked or unreadable,
// belongs to another user or could not be written.
bool FailureNoticeService::resetBackupFailureCount(const NorvaneScheduleItem& item) {
    const QString user = failureUser(item, mHost.isNorvaneApplication());
    if (!PathTemplate::isPlainName(user))
        return false;
    const QString path =
        PathTemplate::fill(mHost.pathForApplicationFile(Index::kBackupFailCountFilePath), {user});
    return changeStateFile(path, [&](const std::optional<QVariantMap>& state) -> std::optional<QVariantMap> {
        // Without a stored state there is nothing to reset, and no file is created for it.
        if (!state)
            return std::nullopt;
        return BackupFailureNotice::stateAfterReset(*state, user);
    });
}

// Without a desktop session the notice goes out as a desktop notification.
void FailureNoticeService::initializeBackupFailuerWindowDetails(const NorvaneScheduleItem& item, int days,
                                                                const QString& message) {
    const bool brandA = mHost.isNorvaneApplication();
    // Kept for the links of the notice, which are followed later and are not told the user again.
    backupFailedUserName = brandA ? item.norvaneUserName() : item.username();
    const QString text = BackupFailureNotice::mainText(days, backupFailedUserName, message);
    FailureNoticeView* window = mHost.failureNoticeView();
    if (!window) {
        // The bare text is first made into a full notice with account, quota and next job, since
        // the notification is shown from such a dictionary.
        mHost.showDesktopNotification(mHost.notificationInfoForMessage(text));
        return;
    }
    window->showNotice(BackupFailureNotice::windowTitle(brandA, backupFailedUserName), text,
                       BackupFailureNotice::assistanceText(brandA, TSLocalizedString("SupportEmailAddress")));
}

void FailureNoticeService::displayNoScheduledJobsAlert(const QString& user) {
    // Has to be the same kind of name as failureUser() gives for the brand, because the scheduler
    // link compares it with the jobs and fills it into the state file's path.
    backupFailedUserName = user;
    const bool brandA = mHost.isNorvaneApplication();
    FailureNoticeView* window = mHost.failureNoticeView();
    if (!window) {
        mHost.showDesktopNotification(
            mHost.notificationInfoForMessage(BackupFailureNotice::noJobsText(user)));
        return;
    }
    window->showNotice(BackupFailureNotice::windowTitle(brandA, user), BackupFailureNotice::noJobsText(user),
                       BackupFailureNotice::assistanceText(brandA, TSLocalizedString("SupportEmailAddress")));
}

bool FailureNoticeService::isScheduleExistForBackupFailedUser(const QString& user) const {
    const bool brandA = mHost.isNorvaneApplication();
    // The archive is read on each call, so jobs added or removed since the notice appeared are
    // taken into account.
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        if ((brandA ? item.norvaneUserName() : item.username()) == user)
            return true;
    }
    return false;
}

// The monitor opens its scheduler window when it finds the flag, and clears it.
void FailureNoticeService::viewScheduleDetails() {
    // The user may have no job left by the time the link is followed; then neither the flag is set
    // nor the monitor started.
    if (!PathTemplate::isPlainName(backupFailedUserName) ||
        !isScheduleExistForBackupFailedUser(backupFailedUserName))
        return;
    const QString path = PathTemplate::fill(mHost.pathForApplicationFile(Index::kBackupFailCountFilePath),
                                            {backupFailedUserName});
    changeStateFile(path, [](const std::optional<QVariantMap>& state) -> std::optional<QVariantMap> {
        // The flag is still waiting for the monitor, so the file need not be written again; the
        // monitor is started below all the same.
        if (state && state->value("ViewScheduleDetails").toBool())
            return std::nullopt;
        // With no state yet, the file starts with this flag alone. It names no user and no first
        // failure, so decide() calls for no notice and recordFailure() later begins a streak in
        // it.
        QVariantMap next = state.value_or(QVariantMap());
        next["ViewScheduleDetails"] = true;
        return next;
    });
    // The second path is tried only when the first could not be started. A detached process goes
    // on even if the daemon ends.
    if (!QProcess::startDetached(mHost.pathForApplicationFile(kMonitorExecPath), {}))
        QProcess::startDetached(mHost.pathForApplicationFile(kMonitorExecName), {});
}

void FailureNoticeService::viewLogFromFailurMessage() {
    mHost.showSessionLogs(mHost.pathForApplicationFile(Index::kSessionLogsFolderPath));
}

void FailureNoticeService::sendErorReportFromFailurMessage() {
    FailureNoticeView* window = mHost.failureNoticeView();
    // The form belongs to the notice window, so without one there is nowhere to show it.
    if (!window)
        return;
    const bool brandA = mHost.isNorvaneApplication();
    window->showReportForm(backupFailedUserName, ErrorReport::subjectFor(brandA),
                           brandA ? "Norvane Username:" : "Tessary Username:");
}

void FailureNoticeService::closeErrorMsgWindow() {
    if (FailureNoticeView* window = mHost.failureNoticeView())
        window->closeNotice();
}

namespace {

QString logText(const QString& path) {
    // An empty path gives an empty text instead of being skipped, which keeps the later logs in
    // their places in the list.
    return path.isEmpty() ? QString() : tessaryExtension::loadStringFromFile(path);
}

ErrorReport::Context reportContext(const FailureNoticeHost& host, const QString& user) {
    ErrorReport::Context context;
    context.brandA = host.isNorvaneApplication();
    context.version = ErrorReport::programVersion();
    context.systemName = TSUtility::operatingSystemName();
    context.systemVersion = TSUtility::MacOSVersionWithBugfix();
    const QString details = PathTemplate::fill(host.pathForApplicationFile(Index::kUserDetailsPath), {user});
    // Without the file both figures stay unset, which the report can tell apart from a quota of 0.
    if (QFileInfo::exists(details)) {
        const QuotaFile::Figures quota = QuotaFile(details).read();
        context.totalQuota = quota.total;
        context.usedQuota = quota.used;
    }
    // The order is fixed by ErrorReport::Context::logs, which tells the logs apart by position
    // alone: daemon session, interactive session, interactive trace, daemon trace, monitor trace.
    for (unsigned index :
         {unsigned(Index::kScheduledBackupLog), kInteractiveSessionLog, kInteractiveTraceFilePath,
          unsigned(Index::kDaemonTraceFilePath), unsigned(Index::kMonitorTraceFilePath)})
        context.logs << logText(host.pathForApplicationFile(index));
    context.releaseDate = TSLocalizedString("ReleaseDate");
    return context;
}

} // namespace

void FailureNoticeService::sendErrorReport() {
    FailureNoticeView* window = mHost.failureNoticeView();
    // One report at a time: a second call while one is being sent does nothing until the result
    // has come back.
    if (!window || *mErrorReportSending)
        return;
    const ErrorReport::Form fields = window->reportForm();
    // The form stays open with its contents, so the user can correct the field and send again.
    if (const std::optional<QString> problem = ErrorReport::validationAlert(fields)) {
        window->alert(mHost.applicationName(), TSLocalizedString(*problem));
        return;
    }
    // Set before the logs are read and the request is built, so the form already shows as sending
    // during that work.
    window->setReportSending(true);
    *mErrorReportSending = true;
    trace("Start of sendErrorReport: In SchedulerController");
    const QString text = ErrorReport::reportText(fields, reportContext(mHost, fields.userName));
    const SynchronousWrapper::Request request = ErrorReport::request(
        TSLocalizedString("AccountServiceHost"), TSLocalizedString("SupportEmailAddress"), fields, text);
    // The thread holds its own share of the flag, so the flag stays valid even if the service is
    // destroyed first.
    const std::shared_ptr<std::atomic<bool>> sending = mErrorReportSending;
    QString proxyUser;
    QString proxyPassword;
    // Asked here because the host belongs to the main thread; the new thread gets copies of the
    // credentials and of the request.
    const bool proxyCredentials = mHost.isProxyEnabledPassword(&proxyUser, &proxyPassword);
    // The thread hands its outcome back to the service; Qt drops it if the service has gone.
    QThread* sender = QThread::create([this, request, sending, proxyCredentials, proxyUser, proxyPassword] {
        SynchronousWrapper wrapper;
        if (proxyCredentials)
            wrapper.SetUserName(proxyUser, proxyPassword);
        SynchronousWrapper::Error error;
        wrapper.ConnectRequest(request, &error);
        // Success is judged by the error alone: if it is still null after the call, the report
        // counts as sent.
        const bool sent = error.isNull();
        // Queued to the service's own thread, because the window must not be touched from the
        // sending one.
        QMetaObject::invokeMethod(
            this,
            [this, sent, sending] {
                *sending = false;
                // Asked for again, since the window may have gone while the report was on its way.
                // The flag is cleared before this, so a missing window does not block later
                // reports.
                FailureNoticeView* window = mHost.failureNoticeView();
                if (!window)
                    return;
                window->setReportSending(false);
                // Only a sent report closes the form; after a failure it stays open for another
                // try.
                if (sent)
                    window->closeReportForm();
                else
                    window->alert(mHost.applicationName(),
                                  TSLocalizedString("Report couldn't be sent successfully.Try again"));
            },
            Qt::QueuedConnection);
    });
    // Connected before the start so that even a thread that ends at once is deleted; nothing else
    // here frees it.
    connect(sender, &QThread::finished, sender, &QObject::deleteLater);
    sender->start();
}
