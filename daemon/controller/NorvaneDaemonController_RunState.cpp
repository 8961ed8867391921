#include "NorvaneDaemonController.h"

#include "ConsoleUser.h"
#include "DaemonTrace.h"
#include "DictionaryFile.h"
#include "HostPaths.h"
#include "LogFileCleanup.h"
#include "OperationStatusFile.h"
#include "PrivateFolder.h"
#include "ProcessIDs.h"
#include "ProcessTable.h"
#include "ProxyController.h"
#include "SchedulerState.h"
#include "ServiceRequestJob.h"
#include "SslTunnel.h"
#include "SynchronousWrapper.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr qint64 kLogTextLimit = 204800;

} // namespace

// Each program sets and clears only its own entry, so the application's stays as it is.
void NorvaneDaemonController::setSchedulerBackupStatus() {
    const OperationStatusFile status(pathForApplicationFile(kApplicationStatusPath));
    status.setRunningUser(OperationStatusFile::Entry::Schedule, gNorvaneUserName);
    if (mISCDPBackupRunning)
        status.setRunningUser(OperationStatusFile::Entry::Continuous, gNorvaneUserName);
    followRunState();
}

void NorvaneDaemonController::clearSchedulerBackupStatus() {
    const OperationStatusFile status(pathForApplicationFile(kApplicationStatusPath));
    status.clear(OperationStatusFile::Entry::Schedule);
    status.clear(OperationStatusFile::Entry::Continuous);
    // The run's ending goes on after this; its holds are let go once that step is over.
    QTimer::singleShot(0, this, &NorvaneDaemonController::followRunState);
}

// What a run holds follows whether a scheduled or continuous run goes on: the machine does not
// sleep under it, and a pause of its transfers does not outlive it. A run has many ends, so this
// is looked at where a run is marked as started or ended, and after every tick.
void NorvaneDaemonController::followRunState() {
    const bool running = mIsRunning || mIsBackupRunning || mISCDPBackupRunning;
    if (running && !mRunHoldsTaken) {
        mRunHoldsTaken = true;
        mPower.holdSleepForRun();
    } else if (!running) {
        releaseRunHolds();
    }
}

void NorvaneDaemonController::releaseRunHolds() {
    if (!mRunHoldsTaken)
        return;
    mRunHoldsTaken = false;
    mPower.releaseSleepAfterRun();
    if (isPause)
        resumeTransfers();
}

bool NorvaneDaemonController::shouldExecuteBackup() {
    return shouldExecuteBackupForUser(gNorvaneUserName);
}

// Any copy of the installed application counts, two running copies too; another program of the
// same name says nothing about ours.
bool NorvaneDaemonController::shouldExecuteBackupForUser(const QString& user) {
    const OperationStatusFile status(pathForApplicationFile(kApplicationStatusPath));
    status.create();
    if (status.runningUser(OperationStatusFile::Entry::Interactive) != user)
        return true;
    return ProcessTable::pidsForExecutable(TSLocalizedString("ApplicationExecPath")).isEmpty();
}

QString NorvaneDaemonController::getConsoleUserName() const {
    const QString console = ConsoleUser::name();
    return console.isEmpty() ? TSUtility::lastConsoleUserName() : console;
}

// The daemon runs as the desktop user it serves, so that user's home is its own.
QString NorvaneDaemonController::getConsoleUserPath() const {
    const QString home = HostPaths::homeFolder();
    return home.isEmpty() ? userHomeDirectory() : home;
}

QString NorvaneDaemonController::userHomeDirectory() const {
    return tessaryExtension::loadStringFromFile(
        QDir(pathForApplicationFile(kApplicationRootFolderPath)).filePath("userhomePath.txt"));
}

void NorvaneDaemonController::writeUserHomePath(const QString& path) {
    const QString folder = pathForApplicationFile(kApplicationRootFolderPath);
    PrivateFolder::ensure(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tessaryExtension::saveToFile(path, QDir(folder).filePath("userhomePath.txt"));
}

QString NorvaneDaemonController::getConsoleUserNameForLogoff() {
    const QString console = ConsoleUser::name();
    if (!console.isEmpty()) {
        mConsoleUserName = console;
        return console;
    }
    return TSUtility::lastConsoleUserName();
}

QString NorvaneDaemonController::currentUserName() {
    const QString name = getConsoleUserNameForLogoff();
    return name == QLatin1String("No_user") ? mConsoleUserName : name;
}

bool NorvaneDaemonController::isConsoleUserNameNIL() const {
    return ConsoleUser::name().isEmpty();
}

bool NorvaneDaemonController::isApplicationRunningForLogoff(const QString& processName) {
    return !processIDsForUserName(processName, currentUserName()).isEmpty();
}

// Left-over transfer tools of the daemon watch its own cancel file and stop on "3"; the
// application's tools never see it. The tunnel is stopped through the pid it recorded, and only
// when that pid still runs the tunnel program.
void NorvaneDaemonController::killPreviousTessarySchRsyncExcutables() {
    stopRSyncOperation();
    cleanExecutables();
}

void NorvaneDaemonController::cleanExecutables() {
    stopStunnel();
    SslTunnel::stopRecorded(TSLocalizedString("SchedulerSTunnelName"),
                            TSLocalizedString("SchedulerSTunnelPIDName"));
}

void NorvaneDaemonController::cleanupLogFiles() {
    LogFileCleanup::cleanupLogFiles();
}

QString NorvaneDaemonController::getDaemonLogFile() const {
    const QString text = tessaryExtension::loadStringFromFile(mSessionFilePath);
    return text.size() > kLogTextLimit ? text.right(kLogTextLimit) : text;
}

bool NorvaneDaemonController::isMagicFileExists() const {
    return QFileInfo::exists(TSLocalizedString("MagicFile"));
}

QString NorvaneDaemonController::CDPStateFilePathForUser(const QString& user) const {
    return fillTemplate(TSLocalizedString("CDPFilePath"), {user});
}

ClearKeyFile NorvaneDaemonController::pvtKeySessionFileForUser(const QString& user) const {
    return ClearKeyFile::forStoredKey(user, ClearKeyFile::Owner::Daemon);
}

bool NorvaneDaemonController::isProxyEnabledPassword(QString* user, QString* password) const {
    const QVariantMap settings = DictionaryFile(pathForApplicationFile(kProxySetting)).read();
    if (settings.isEmpty() || settings.value("ProxyEnable").toInt() != 1 ||
        settings.value("ProxyAuthEnable").toInt() != 1 || !settings.contains("ProxyPassword"))
        return false;
    if (user)
        *user = settings.value("ProxyUserName").toString();
    if (password)
        *password = tessaryExtension::decryptedString(settings.value("ProxyPassword").toString());
    return true;
}

// The request is a job on a worker thread. Its callers are the steps before and in a run, one
// chain of calls: the wait runs the event loop, so that D-Bus callers are answered while the
// service takes its time (up to the configured time-out); the timer slot the chain runs in is
// guarded against starting again underneath itself (mInTick).
QByteArray NorvaneDaemonController::executeAsynchronousScript(const QString& url, QString* error) {
    if (url.isEmpty())
        return {};
    ServiceRequestJob job;
    QString proxyUser;
    QString proxyPassword;
    if (isProxyEnabledPassword(&proxyUser, &proxyPassword))
        job.setProxyCredentials(proxyUser, proxyPassword);
    SynchronousWrapper::Request request;
    request.url = QUrl(url);
    request.timeoutSeconds = serviceRequestTimeoutSeconds();
    std::optional<QByteArray> reply;
    SynchronousWrapper::Error failure;
    QEventLoop loop;
    connect(&job, &ServiceRequestJob::answered, &loop,
            [&](const QByteArray& body, const SynchronousWrapper::Error& answerError) {
                reply = body;
                failure = answerError;
                loop.quit();
            });
    job.start(request);
    loop.exec();
    // The program's end leaves every event loop: the request is stopped as the job goes.
    if (!reply) {
        if (error)
            *error = QStringLiteral("the request was stopped");
        return {};
    }
    if (error)
        *error = failure.isNull() ? QString() : failure.localizedDescription;
    return *reply;
}

int NorvaneDaemonController::serviceRequestTimeoutSeconds() {
    constexpr int kDefaultSeconds = 900;
    bool valid = false;
    const int seconds = TSLocalizedString("AccountServiceTimeout").toInt(&valid);
    return valid && seconds > 0 ? seconds : kDefaultSeconds;
}

QString NorvaneDaemonController::replcaeSpecialCharacters(const QString& text) {
    QString copy = text;
    return copy.replace("&", "%26").replace("=", "%3D");
}

void NorvaneDaemonController::writeSchedulerState(const QString& code) {
    mSchedulerState = code;
    const std::optional<SchedulerState::Code> known = SchedulerState::code(code);
    QString error = QStringLiteral("no such code");
    if (!known || !SchedulerState(pathForApplicationFile(kSchedulerState)).write(*known, &error))
        trace(QString("Unable to write the scheduler state (%1)").arg(error));
    // Every end of a run writes "0": the run is no longer unfinished.
    if (known == SchedulerState::Code::Idle)
        UnfinishedRun(unfinishedRunPath()).end();
}

// The code the file holds; empty when it is missing or holds none.
QString NorvaneDaemonController::readSchedulerState() const {
    const std::optional<SchedulerState::Code> code =
        SchedulerState(pathForApplicationFile(kSchedulerState)).read();
    return code ? SchedulerState::text(*code) : QString();
}

// A running backup takes the rate of the new state at once.
void NorvaneDaemonController::timerBeginsIdling(SystemIdleTimer*) {
    mIsSystemInIdleState = true;
    if (!gNorvaneUserName.isEmpty() && mIsBackupRunning)
        bandwidthThrottingValueWriteToFile();
}

void NorvaneDaemonController::timerFinishedIdling(SystemIdleTimer*) {
    mIsSystemInIdleState = false;
    if (!gNorvaneUserName.isEmpty() && mIsBackupRunning)
        bandwidthThrottingValueWriteToFile();
}
