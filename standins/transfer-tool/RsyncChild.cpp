/*
 * Runs rsync as a child process and passes its output and its end on as signals. start() prepares
 * the environment and puts the child into its own process group; pause(), resume() and stop() then
 * signal that whole group. mPaused remembers whether the group was stopped, so repeated calls send
 * nothing twice.
 */
#include "RsyncChild.h"

#include "ChildLifetime.h"
#include "ToolProxy.h"

#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <unistd.h>

RsyncChild::RsyncChild(QObject* parent) : QObject(parent) {
    connect(&mProcess, &QProcess::readyReadStandardOutput, this,
            [this] { emit outputArrived(mProcess.readAllStandardOutput()); });
    connect(&mProcess, &QProcess::readyReadStandardError, this,
            [this] { emit errorArrived(mProcess.readAllStandardError()); });
    connect(&mProcess, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // Whatever is still buffered goes out first, so listeners have the complete output before
        // ended().
        emit outputArrived(mProcess.readAllStandardOutput());
        emit errorArrived(mProcess.readAllStandardError());
        emit ended(status == QProcess::NormalExit ? exitCode : -1);
    });
    connect(&mProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A child that never started emits no finished(), so its end is reported here. Other
        // errors are left out, since a crash also arrives through finished() and would be reported
        // twice.
        if (error == QProcess::FailedToStart)
            emit ended(-1);
    });
}

RsyncChild::~RsyncChild() {
    if (isRunning()) {
        signalGroup(SIGKILL);
        mProcess.waitForFinished(1000);
    }
}

QString RsyncChild::program() {
    return QStandardPaths::findExecutable("rsync");
}

void RsyncChild::start(const QStringList& arguments, const QString& password, const QString& rsyncProxy) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited rsync settings and passwords are removed before this run's own values go in.
    // keys() returns a separate list, so removing entries while looping is fine.
    for (const QString& name : environment.keys()) {
        if (name.startsWith("RSYNC_") || name == "ORKA_PASSWORD" || name == ToolProxy::passwordVariable())
            environment.remove(name);
    }
    environment.insert("RSYNC_PASSWORD", password);
    if (!rsyncProxy.isEmpty())
        environment.insert("RSYNC_PROXY", rsyncProxy);
    environment.insert("LC_ALL", "C.UTF-8");
    mProcess.setProcessEnvironment(environment);
    // With the null device as input, the child reads end-of-file at once instead of waiting on the
    // tool's own input.
    mProcess.setStandardInputFile(QProcess::nullDevice());
    ChildLifetime::endWithParent(mProcess, [] { setpgid(0, 0); });
    // Loopback transfers of many small files otherwise wait on delayed acknowledgements.
    mProcess.start(program(), QStringList{"--sockopts=TCP_NODELAY"} + arguments);
    // Also from this side, so that a pause sent at once already reaches the whole group.
    if (mProcess.processId() > 0)
        setpgid(pid_t(mProcess.processId()), pid_t(mProcess.processId()));
}

void RsyncChild::signalGroup(int signal) {
    const qint64 pid = mProcess.processId();
    // A negative number addresses the process group. Without the check, a pid of 0 would signal
    // the tool's own group.
    if (pid > 0)
        ::kill(-pid_t(pid), signal);
}

void RsyncChild::pause() {
    if (isRunning() && !mPaused) {
        signalGroup(SIGSTOP);
        mPaused = true;
    }
}

void RsyncChild::resume() {
    if (isRunning() && mPaused) {
        signalGroup(SIGCONT);
        mPaused = false;
    }
}

void RsyncChild::stop() {
    if (!isRunning())
        return;
    // SIGTERM goes first, so it is already pending when SIGCONT wakes a paused child.
    signalGroup(SIGTERM);
    signalGroup(SIGCONT);
    mPaused = false;
    // With this as context the timer is dropped if the object is destroyed first; the destructor
    // does its own kill.
    QTimer::singleShot(500, this, [this] {
        if (isRunning())
            signalGroup(SIGKILL);
    });
}
