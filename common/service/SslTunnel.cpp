/*
 * Starts a tunnel process, watches it until it is ready and stops it again. start() leads to
 * launchOn(), which writes the configuration and launches the program; a timer then calls
 * checkReady() until the process is seen listening, has ended or has taken too long. Failures go
 * through retryOrFail(), which launches again on another port or gives up. Both outcomes pass
 * through endStart(), the one place that emits finished(). The timer and the process signals need
 * the event loop of the owner's thread.
 */
#include "SslTunnel.h"

#include "ChildLifetime.h"
#include "LoopbackPort.h"
#include "PrivateFolder.h"
#include "ProcessTable.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tunnel writes its pid once it has read its configuration, and listens; a launch that is
// not seen listening within this long is given up.
constexpr int kReadyWaitMs = 5000;
constexpr int kPollMs = 20;
constexpr int kStopWaitMs = 2000;
// The configured port, then free ones: a port drawn free may be taken before the tunnel
// listens on it.
constexpr int kLaunches = 3;

qint64 pidIn(const QString& pidFile) {
    bool ok = false;
    // Text that is not a number gives 0, which stands for no recorded process.
    const qint64 pid = tessaryExtension::loadStringFromFile(pidFile).trimmed().toLongLong(&ok);
    return ok ? pid : 0;
}

// The tunnel makes its pid file with whatever mode its umask gives: it is made the user's alone
// once written, and its folder is the user's alone meanwhile.
void makePidFilePrivate(const QString& pidFile) {
    // O_NOFOLLOW refuses a symbolic link in the file's place, and working on the descriptor makes
    // the check and the change of mode concern the same file.
    const int descriptor = open(QFile::encodeName(pidFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    // The mask 077 picks the group and other bits: 0644 leaves 044, so the mode is set to 0600,
    // while 0600 leaves 0 and is not touched.
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        fchmod(descriptor, 0600);
    close(descriptor);
}

// The port asked for while nothing listens there; else one the system hands out.
quint16 portToTake(const QString& asked) {
    bool ok = false;
    const quint16 port = asked.toUShort(&ok);
    // Text that is not a number up to 65535 is treated like a port in use.
    return ok && LoopbackPort::isFree(port) ? port : LoopbackPort::drawFree();
}

} // namespace

SslTunnel::SslTunnel(const Files& files, QObject* parent) : QObject(parent), mFiles(files) {
    mPoll.setInterval(kPollMs);
    connect(&mPoll, &QTimer::timeout, this, &SslTunnel::checkReady);
}

SslTunnel::~SslTunnel() {
    stop();
}

qint64 SslTunnel::recordedPid() const {
    return pidIn(mFiles.pidFile);
}

void SslTunnel::start(const StunnelConfiguration::Settings& settings) {
    stop();
    mSettings = settings;
    mLaunches = 0;
    mProblem.clear();
    mStarting = true;
    QFile::remove(mFiles.configuration);
    // A pid file left from before must not be taken for the new tunnel's.
    QFile::remove(mFiles.pidFile);
    if (!PrivateFolder::ensureParentOf(mFiles.configuration) ||
        !PrivateFolder::ensureParentOf(mFiles.pidFile)) {
        // No process exists yet, so this ends the start without another launch.
        retryOrFail("the tunnel's folder could not be made");
        return;
    }
    QFile::setPermissions(QFileInfo(mFiles.pidFile).path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    launchOn(portToTake(settings.acceptPort));
}

void SslTunnel::launchOn(quint16 port) {
    ++mLaunches;
    mPort = port;
    if (port == 0) {
        retryOrFail("no loopback port is free for the tunnel");
        return;
    }
    StunnelConfiguration::Settings settings = mSettings;
    // Only the copy gets the port of this launch; mSettings keeps the one asked for.
    settings.acceptPort = QString::number(port);
    QString why;
    const std::optional<QString> text = StunnelConfiguration::text(settings, &why);
    if (!text || !tessaryExtension::saveToFile(*text, mFiles.configuration, &why)) {
        retryOrFail(why);
        return;
    }
    mTask = std::make_unique<QProcess>();
    ChildLifetime::endWithParent(*mTask);
    mTask->setStandardOutputFile(QProcess::nullDevice());
    mTask->setStandardErrorFile(QProcess::nullDevice());
    // A program that is not found gives an empty path; the process then does not run, which the
    // first checkReady() notices.
    mTask->start(QStandardPaths::findExecutable(mFiles.programName), {mFiles.configuration});
    mWaited.start();
    mPoll.start();
}

void SslTunnel::checkReady() {
    if (!mTask || mTask->state() == QProcess::NotRunning) {
        retryOrFail("the tunnel program ended or did not start" +
                    (mTask ? ": " + mTask->errorString() : QString()));
        return;
    }
    const qint64 pid = mTask->processId();
    // The pid file must name this very process and the port must be held by it alone, so neither
    // an old file nor a foreign listener passes for a ready tunnel.
    if (mTask->state() == QProcess::Running && recordedPid() == pid &&
        LoopbackPort::isHeldOnlyBy(mPort, pid)) {
        makePidFilePrivate(mFiles.pidFile);
        QFile::remove(mFiles.configuration);
        endStart(true, QString());
        return;
    }
    if (mWaited.elapsed() >= kReadyWaitMs)
        retryOrFail(QString("the tunnel was not seen listening alone on port %1").arg(mPort));
}

// A launch that could not listen (its port taken meanwhile, or held by another process too)
// gives way to one on a port drawn free.
void SslTunnel::retryOrFail(const QString& why) {
    mPoll.stop();
    QFile::remove(mFiles.configuration);
    // Read before stopProcess(), which empties mTask. A launch refused before its process was
    // made, for port 0 or unusable settings, is not repeated.
    const bool launched = mTask != nullptr;
    stopProcess();
    if (launched && mLaunches < kLaunches) {
        launchOn(LoopbackPort::drawFree());
        return;
    }
    endStart(false, why);
}

void SslTunnel::endStart(bool listening, const QString& why) {
    mPoll.stop();
    // The state is set before the signal, so slots already see the outcome.
    mStarting = false;
    mListening = listening;
    mProblem = why;
    emit finished(listening);
}

bool SslTunnel::isStarting() const {
    return mStarting;
}

void SslTunnel::whenStarted(QObject* context, const std::function<void()>& step) {
    if (!mStarting) {
        step();
        return;
    }
    // The step runs on failure too; it has to ask port() or problem() how the start went.
    connect(
        this, &SslTunnel::finished, context, [step](bool) { step(); }, Qt::SingleShotConnection);
}

bool SslTunnel::isRunning() const {
    return mTask && mTask->state() == QProcess::Running;
}

QString SslTunnel::port() const {
    // Ownership of the port is checked at each call, since the process may have ended after it was
    // ready.
    if (!mListening || !isRunning() || !LoopbackPort::isHeldOnlyBy(mPort, mTask->processId()))
        return QString();
    return QString::number(mPort);
}

qint64 SslTunnel::pid() const {
    return isRunning() ? mTask->processId() : 0;
}

QString SslTunnel::problem() const {
    return mProblem;
}

void SslTunnel::stop() {
    mPoll.stop();
    mListening = false;
    // Ending the start here lets steps waiting in whenStarted() run instead of waiting forever.
    if (mStarting)
        endStart(false, "the tunnel was stopped while it started");
    stopProcess();
}

void SslTunnel::stopProcess() {
    if (!mTask)
        return;
    const std::unique_ptr<QProcess> task = std::move(mTask);
    if (task->state() == QProcess::NotRunning)
        return;
    const auto pid = static_cast<pid_t>(task->processId());
    // The signal is sent only while the pid still belongs to the tunnel program.
    if (ProcessTable::isOwnProcess(pid, mFiles.programName)) {
        ProcessTable::kill(pid, SIGTERM);
        // SIGTERM gets two seconds; after SIGKILL the wait below lasts at most two more.
        if (!task->waitForFinished(kStopWaitMs))
            ProcessTable::kill(pid, SIGKILL);
    }
    task->waitForFinished(kStopWaitMs);
    // A file that by now names another process is left alone.
    if (recordedPid() == pid)
        QFile::remove(mFiles.pidFile);
}

void SslTunnel::stopRecorded(const QString& programName, const QString& pidFile) {
    const qint64 pid = pidIn(pidFile);
    // To the kill system call, 0 and negative numbers mean process groups, not one process.
    if (pid < 1)
        return;
    if (ProcessTable::isOwnProcess(static_cast<pid_t>(pid), programName))
        ProcessTable::kill(static_cast<pid_t>(pid), SIGKILL);
    QFile::remove(pidFile);
}
