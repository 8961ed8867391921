#include "NorvaneDaemonController.h"

#include "ChildLifetime.h"
#include "DaemonTrace.h"
#include "PrivateFolder.h"
#include "ProcessTable.h"
#include "PropertyList.h"
#include "StunnelConfiguration.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tunnel writes its pid once it has read its configuration and listens; the configuration
// (which may hold the proxy password) is removed then, or after this long at most.
constexpr int kTunnelReadyWaitMs = 5000;
constexpr int kTunnelPollMs = 20;
constexpr int kTunnelStopWaitMs = 2000;

QString tunnelProgram() {
    return QStandardPaths::findExecutable(TSLocalizedString("SchedulerSTunnelName"));
}

qint64 recordedTunnelPid() {
    bool ok = false;
    const qint64 pid = tessaryExtension::loadStringFromFile(TSLocalizedString("SchedulerSTunnelPIDName"))
                           .trimmed()
                           .toLongLong(&ok);
    return ok ? pid : 0;
}

// The tunnel makes its pid file with whatever mode its umask gives. Its folder is the user's
// alone, so the file is never readable by others through it, and the file is made the user's
// alone once the tunnel has written it.
void keepTunnelFolderPrivate(const QString& pidFile) {
    const QString folder = QFileInfo(pidFile).path();
    PrivateFolder::ensure(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void makePidFilePrivate(const QString& pidFile) {
    const int descriptor = open(QFile::encodeName(pidFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0 &&
        fchmod(descriptor, 0600) != 0)
        trace("The tunnel's pid file could not be made the user's alone: " + pidFile);
    close(descriptor);
}

} // namespace

void NorvaneDaemonController::launchStunnel() {
    if (mIsOrkaUser)
        return;
    trace("Start of launchStunnel  ");
    cleanExecutables();
    const QString configuration = TSLocalizedString("SchedulerSTunnelConfName");
    const QString pidFile = TSLocalizedString("SchedulerSTunnelPIDName");
    QFile::remove(configuration);
    QFile::remove(pidFile);
    PrivateFolder::ensureParentOf(configuration);
    keepTunnelFolderPrivate(pidFile);

    StunnelConfiguration::Settings settings;
    settings.pidFile = pidFile;
    settings.brandA = isNorvaneApplication();
    settings.acceptPort = TSLocalizedString("DSSLPort");
    settings.server = gServerName;
    settings.serverPort = TSLocalizedString("SchedulerSTunnelServerPort");
    settings.proxy = PropertyList::readDictionary(pathForApplicationFile(kProxySetting));
    settings.caFile = TSLocalizedString("ServiceCAFile");
    QString problem;
    const std::optional<QString> text = StunnelConfiguration::text(settings, &problem);
    if (!text) {
        trace(QString(" Unable to create Conf file with error (%1)").arg(problem));
        return;
    }
    QString error;
    const bool written = tessaryExtension::saveToFile(*text, configuration, &error);
    trace(QString("path_to_stunnel is (%1) - result is (%2)").arg(configuration).arg(int(written)));
    if (!written) {
        trace(QString(" Unable to create Conf file with error (%1)").arg(error));
        return;
    }

    // The tunnel logs to its output in the foreground; nobody reads it, so it goes nowhere
    // rather than into a pipe that would fill and stall the tunnel.
    sslTask = std::make_shared<QProcess>();
    ChildLifetime::endWithParent(*sslTask);
    sslTask->setStandardOutputFile(QProcess::nullDevice());
    sslTask->setStandardErrorFile(QProcess::nullDevice());
    sslTask->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    sslTask->start(tunnelProgram(), {configuration});
    if (!sslTask->waitForStarted()) {
        trace("The tunnel program did not start: " + sslTask->errorString());
        sslTask.reset();
    } else {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kTunnelReadyWaitMs && recordedTunnelPid() != sslTask->processId() &&
               sslTask->state() == QProcess::Running)
            QThread::msleep(kTunnelPollMs);
        makePidFilePrivate(pidFile);
    }
    QFile::remove(configuration);
    trace("Exit of launchStunnel  ");
}

bool NorvaneDaemonController::isStunnelRunning() const {
    return sslTask && sslTask->state() == QProcess::Running;
}

// The tunnel this daemon started: ended by its pid while that pid is still the tunnel program.
void NorvaneDaemonController::stopStunnel() {
    if (!sslTask)
        return;
    const std::shared_ptr<QProcess> task = std::move(sslTask);
    if (task->state() == QProcess::NotRunning)
        return;
    const auto pid = static_cast<pid_t>(task->processId());
    if (ProcessTable::isOwnProcess(pid, TSLocalizedString("SchedulerSTunnelName"))) {
        ProcessTable::kill(pid, SIGTERM);
        if (!task->waitForFinished(kTunnelStopWaitMs))
            ProcessTable::kill(pid, SIGKILL);
    }
    task->waitForFinished(kTunnelStopWaitMs);
    if (recordedTunnelPid() == pid)
        QFile::remove(TSLocalizedString("SchedulerSTunnelPIDName"));
}
