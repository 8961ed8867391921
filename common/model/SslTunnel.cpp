/*
 * Runs one tunnel program as a child process, with a configuration file that lasts only for its
 * start. start() ends an earlier child, writes the configuration, launches the program and polls
 * the pid file until it names the new child or time runs out, then deletes the configuration.
 * stop(), also called by the destructor, ends the child held in mTask, while stopRecorded() needs
 * no object and works from a pid file. Both ask ProcessTable about the pid before sending a
 * signal, because a number can be reused by another process.
 */
#include "SslTunnel.h"

#include "ChildLifetime.h"
#include "PrivateFolder.h"
#include "ProcessTable.h"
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
// is removed then, or after this long at most.
constexpr int kReadyWaitMs = 5000;
constexpr int kPollMs = 20;
constexpr int kStopWaitMs = 2000;

// Surrounding white space is dropped, so "4711" with a line feed reads as 4711. Text that is empty
// or not a number gives 0, which no child process has as its pid.
qint64 pidIn(const QString& pidFile) {
    bool ok = false;
    const qint64 pid = tessaryExtension::loadStringFromFile(pidFile).trimmed().toLongLong(&ok);
    return ok ? pid : 0;
}

// The tunnel makes its pid file with whatever mode its umask gives: it is made the user's alone
// once written, and its folder is the user's alone meanwhile.
void makePidFilePrivate(const QString& pidFile) {
    // O_NOFOLLOW makes the open fail on a symbolic link. Testing and changing the mode through one
    // descriptor keeps both on the same file even if the name is replaced in between. A mode of
    // 0644 has bits within 077 and becomes 0600; 0600 is left as it is.
    const int descriptor = open(QFile::encodeName(pidFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        fchmod(descriptor, 0600);
    close(descriptor);
}

} // namespace

SslTunnel::SslTunnel(const Files& files) : mFiles(files) {}

SslTunnel::~SslTunnel() {
    stop();
}

qint64 SslTunnel::recordedPid() const {
    return pidIn(mFiles.pidFile);
}

bool SslTunnel::start(const StunnelConfiguration::Settings& settings, QString* problem) {
    const auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    stop();
    QFile::remove(mFiles.configuration);
    QFile::remove(mFiles.pidFile);
    if (!PrivateFolder::ensureParentOf(mFiles.configuration) ||
        !PrivateFolder::ensureParentOf(mFiles.pidFile))
        return fail("the tunnel's folder could not be made");
    QFile::setPermissions(QFileInfo(mFiles.pidFile).path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString why;
    const std::optional<QString> text = StunnelConfiguration::text(settings, &why);
    if (!text)
        return fail(why);
    if (!tessaryExtension::saveToFile(*text, mFiles.configuration, &why))
        return fail(why);
    const QString program = QStandardPaths::findExecutable(mFiles.programName);
    mTask = std::make_unique<QProcess>();
    ChildLifetime::endWithParent(*mTask);
    mTask->setStandardOutputFile(QProcess::nullDevice());
    mTask->setStandardErrorFile(QProcess::nullDevice());
    mTask->start(program, {mFiles.configuration});
    bool ready = mTask->waitForStarted();
    if (ready) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kReadyWaitMs && recordedPid() != mTask->processId() &&
               mTask->state() == QProcess::Running)
            QThread::msleep(kPollMs);
        makePidFilePrivate(mFiles.pidFile);
        // Running out of time is no failure in itself: after 5000 ms a child still in the Running
        // state counts as ready, even without a recorded pid.
        ready = mTask->state() == QProcess::Running;
    }
    // Removed before the result is looked at, so a failed start leaves no configuration behind
    // either.
    QFile::remove(mFiles.configuration);
    if (!ready) {
        // The error text has to be taken before stop(), which moves the process out of mTask and
        // leaves it null.
        why = "the tunnel program ended or did not start: " + mTask->errorString();
        stop();
        return fail(why);
    }
    return true;
}

bool SslTunnel::isRunning() const {
    return mTask && mTask->state() == QProcess::Running;
}

qint64 SslTunnel::pid() const {
    return isRunning() ? mTask->processId() : 0;
}

void SslTunnel::stop() {
    if (!mTask)
        return;
    // From here on isRunning() is false, pid() is 0 and a second stop() returns at once. The local
    // pointer deletes the QProcess on each way out.
    const std::unique_ptr<QProcess> task = std::move(mTask);
    if (task->state() == QProcess::NotRunning)
        return;
    const auto pid = static_cast<pid_t>(task->processId());
    if (ProcessTable::isOwnProcess(pid, mFiles.programName)) {
        ProcessTable::kill(pid, SIGTERM);
        if (!task->waitForFinished(kStopWaitMs))
            ProcessTable::kill(pid, SIGKILL);
    }
    // Collects the child after a SIGKILL; if it already finished within the first wait, this
    // returns without delay.
    task->waitForFinished(kStopWaitMs);
    // The file goes only while it still names this child, so a pid recorded there by another
    // tunnel survives.
    if (recordedPid() == pid)
        QFile::remove(mFiles.pidFile);
}

void SslTunnel::stopRecorded(const QString& programName, const QString& pidFile) {
    const qint64 pid = pidIn(pidFile);
    // Besides unreadable text this stops 0 and negative numbers, which the system's kill call
    // takes as process groups rather than one process.
    if (pid < 1)
        return;
    if (ProcessTable::isOwnProcess(static_cast<pid_t>(pid), programName))
        ProcessTable::kill(static_cast<pid_t>(pid), SIGKILL);
    QFile::remove(pidFile);
}
