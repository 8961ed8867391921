/*
 * Runs a command as a child process in two forms: excecuteWithProcessID blocks and returns the
 * output, while excecute returns at once and reports to the delegate from the event loop. Both
 * configure the child through prepare, so the setters have to be called before the start. Stop and
 * pause calls meet in request, which passes them to the thread owning the child: posted to the
 * QProcess of an asynchronous run, or left in two fields that the blocking loop polls.
 */
#include "NVCommandExcecuter.h"

#include "ChildLifetime.h"
#include "NVCommandDelegate.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <QtDebug>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Unscoped, so that the values convert to the int that request and apply take; NoRequest is the
// idle value and has no effect in apply.
enum Request { NoRequest, Kill, Terminate, Suspend, Resume };

// How often a blocking wait looks at stop and pause requests.
constexpr int kPollMilliseconds = 100;
// How long a child may take to end after SIGTERM before it is killed.
constexpr int kTerminateGraceMilliseconds = 1500;

// Applies one request to a child, on the thread that owns it (so QProcess has not reaped the
// child: the id is still that child's). Returns true for a terminate request.
bool apply(QProcess& process, int request) {
    // Without a child processId() is 0, and kill() with 0 would signal this program's whole
    // process group.
    if (process.state() == QProcess::NotRunning)
        return false;
    switch (request) {
    case Kill:
        process.kill();
        return false;
    case Terminate:
        process.terminate();
        // A suspended child handles SIGTERM only once it runs again.
        ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
        // Tells the caller to start the grace period after which the child is killed.
        return true;
    case Suspend:
        ::kill(static_cast<pid_t>(process.processId()), SIGSTOP);
        return false;
    case Resume:
        ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
        return false;
    default:
        return false;
    }
}

QString launchFailure(const QString& command, const QProcess& process) {
    return command + ": " + process.errorString();
}

} // namespace

NVCommandExcecuter::NVCommandExcecuter()
    : mStopRequest(NoRequest), mPauseRequest(NoRequest), mOutputDecoder(QStringDecoder::Utf8),
      mErrorDecoder(QStringDecoder::Utf8) {}

NVCommandExcecuter::~NVCommandExcecuter() {
    QMutexLocker locker(&mLock);
    if (!mAsyncTask)
        return;
    // Disconnecting first keeps the kill below from calling finishAsynchronous, which would lock
    // mLock again and call the delegate during destruction.
    mAsyncTask->disconnect();
    if (mAsyncTask->state() != QProcess::NotRunning) {
        mAsyncTask->kill();
        mAsyncTask->waitForFinished(2000);
    }
    delete mAsyncTask;
    mAsyncTask = nullptr;
}

void NVCommandExcecuter::setCommandString(const QString& command) {
    mCommandString = command;
}

QString NVCommandExcecuter::commandString() const {
    return mCommandString;
}

void NVCommandExcecuter::setCommandArguments(const QStringList& arguments) {
    mCommandArguments = arguments;
}

QStringList NVCommandExcecuter::commandArguments() const {
    return mCommandArguments;
}

void NVCommandExcecuter::setPassword(const QString& password) {
    mPasswordStr = password;
}

QString NVCommandExcecuter::password() const {
    return mPasswordStr;
}

void NVCommandExcecuter::setPasswordVariable(const QString& name) {
    mPasswordVariable = name;
}

QString NVCommandExcecuter::passwordVariable() const {
    return mPasswordVariable;
}

void NVCommandExcecuter::setExtraEnvironment(const QProcessEnvironment& environment) {
    mExtraEnvironment = environment;
}

void NVCommandExcecuter::setDelegate(NVCommandDelegate* delegate) {
    mIdCmdDelegate = delegate;
}

void NVCommandExcecuter::shouldShowprogress(bool show) {
    mShowProgress = show;
}

QString NVCommandExcecuter::outStr() const {
    return mOutStr;
}

QString NVCommandExcecuter::errorStr() const {
    return mErrorStr;
}

QProcessEnvironment NVCommandExcecuter::childEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Later inserts win: the extra variables replace inherited ones, and a password that is not
    // empty replaces both.
    environment.insert(mExtraEnvironment);
    if (!mPasswordStr.isEmpty())
        environment.insert(mPasswordVariable, mPasswordStr);
    return environment;
}

void NVCommandExcecuter::prepare(QProcess& process) const {
    process.setProgram(mCommandString);
    process.setArguments(mCommandArguments);
    process.setProcessEnvironment(childEnvironment());
    // A child that reads its standard input gets end of file at once instead of waiting for an
    // answer nobody gives.
    process.setStandardInputFile(QProcess::nullDevice());
    ChildLifetime::endWithParent(process);
}

// Needs no event loop, as the wait below drives the process itself. A child that cannot start
// shows only in the error text and a null result, since exitCode stays 0. The error argument is
// left untouched when the child wrote nothing on standard error, so callers should pass an empty
// string.
QString NVCommandExcecuter::excecuteWithProcessID(QString* error, qint64* processID) {
    QProcess process;
    prepare(process);
    mStopRequest = NoRequest;
    mPauseRequest = NoRequest;
    mExitCode = 0;
    mEndedBySignal = false;
    process.start();
    if (!process.waitForStarted(-1)) {
        if (error)
            *error = launchFailure(mCommandString, process);
        return QString();
    }
    mProcessId = process.processId();
    if (processID)
        *processID = mProcessId;
    mRunning = true;

    QByteArray output;
    // Keeps the first bytes of a character cut by a chunk border: if C3 ends one chunk and A9
    // begins the next, the delegate still gets one "é". The full output is decoded in one piece at
    // the end.
    QStringDecoder progressDecoder(QStringDecoder::Utf8);
    const auto collect = [&](const QByteArray& chunk) {
        if (chunk.isEmpty())
            return;
        output += chunk;
        if (mShowProgress && mIdCmdDelegate)
            mIdCmdDelegate->updateProgress(progressDecoder.decode(chunk), this);
    };

    // waitForFinished reads both pipes while it waits, so neither can fill up and stall the tool.
    QDeadlineTimer killDeadline(QDeadlineTimer::Forever);
    // Each round applies waiting requests, then waits up to 100 ms. Pause comes before stop, so a
    // child suspended in the same round is still continued by Terminate. After Terminate the kill
    // follows at the first round past 1500 ms, thus normally by about 1600 ms.
    while (process.state() != QProcess::NotRunning) {
        apply(process, mPauseRequest.exchange(NoRequest));
        if (apply(process, mStopRequest.exchange(NoRequest)))
            killDeadline.setRemainingTime(kTerminateGraceMilliseconds);
        if (killDeadline.hasExpired()) {
            process.kill();
            // Back to forever, so the kill is sent once and not in each further round.
            killDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
        }
        process.waitForFinished(kPollMilliseconds);
        collect(process.readAllStandardOutput());
    }
    mRunning = false;
    // The exit code means something only after a normal exit, so callers need endedBySignal as
    // well.
    mEndedBySignal = process.exitStatus() == QProcess::CrashExit;
    mExitCode = process.exitCode();
    collect(process.readAllStandardOutput());
    if (mShowProgress && mIdCmdDelegate)
        mIdCmdDelegate->updateProgress(QString(), this);

    const QByteArray errorBytes = process.readAllStandardError();
    if (!errorBytes.isEmpty() && error)
        *error = QString::fromUtf8(errorBytes);
    return output.isEmpty() ? QString() : QString::fromUtf8(output);
}

int NVCommandExcecuter::exitCode() const {
    return mExitCode;
}

bool NVCommandExcecuter::endedBySignal() const {
    return mEndedBySignal;
}

void NVCommandExcecuter::excecute() {
    QMutexLocker locker(&mLock);
    // mAsyncTask serves as the busy mark and is set under the same lock, so two callers cannot
    // both start a child.
    if (mAsyncTask) {
        qWarning().noquote() << "NVCommandExcecuter - a child still runs; start ignored";
        return;
    }
    auto* process = new QProcess;
    prepare(*process);
    mAsyncTask = process;
    mOutStr.clear();
    mErrorStr.clear();
    mOutputDecoder = QStringDecoder(QStringDecoder::Utf8);
    mErrorDecoder = QStringDecoder(QStringDecoder::Utf8);
    // Released before the start, because a failed start can reach finishAsynchronous from within
    // start(), and that locks mLock itself.
    locker.unlock();

    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [this, process] { readAsynchronousOutput(*process); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [this, process] { readAsynchronousError(*process); });
    QObject::connect(process, &QProcess::finished, process, [this, process] { finishAsynchronous(process); });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [this, process](QProcess::ProcessError error) {
                         // A failed start brings no finished signal, so the run is ended here;
                         // after a crash finished still comes and would otherwise end the run
                         // twice.
                         if (error != QProcess::FailedToStart)
                             return;
                         const QString text = launchFailure(mCommandString, *process);
                         mErrorStr += text;
                         if (mIdCmdDelegate)
                             mIdCmdDelegate->getError(text);
                         finishAsynchronous(process);
                     });
    // Set before start(), since a failure reported during the call clears it, and setting it
    // afterwards would leave it true.
    mRunning = true;
    process->start();
    mProcessId = process->processId();
}

void NVCommandExcecuter::readAsynchronousOutput(QProcess& process) {
    // The decoder is a member because it holds an incomplete character until the next chunk; such
    // a chunk alone may give no text.
    const QString text = mOutputDecoder.decode(process.readAllStandardOutput());
    if (text.isEmpty())
        return;
    mOutStr += text;
    if (mIdCmdDelegate)
        mIdCmdDelegate->getOutput(text);
}

void NVCommandExcecuter::readAsynchronousError(QProcess& process) {
    const QString text = mErrorDecoder.decode(process.readAllStandardError());
    if (text.isEmpty())
        return;
    mErrorStr += text;
    if (mIdCmdDelegate)
        mIdCmdDelegate->getError(text);
}

void NVCommandExcecuter::finishAsynchronous(QProcess* process) {
    // Chunks QProcess read on the way to its finished signal, not yet handed on.
    readAsynchronousOutput(*process);
    readAsynchronousError(*process);
    process->disconnect();
    {
        // Cleared before the delegate hears of completion, so that onTaskCompletion may start the
        // next run.
        QMutexLocker locker(&mLock);
        if (mAsyncTask == process)
            mAsyncTask = nullptr;
    }
    mRunning = false;
    // This runs inside a signal of the process itself, so deleting it directly would destroy the
    // object still emitting.
    process->deleteLater();
    if (mIdCmdDelegate)
        mIdCmdDelegate->onTaskCompletion();
}

bool NVCommandExcecuter::isRunning() const {
    return mRunning;
}

qint64 NVCommandExcecuter::processId() const {
    return mProcessId;
}

void NVCommandExcecuter::request(int request) {
    if (!mRunning)
        return;
    {
        // Holding the lock while posting keeps the process alive, as finishAsynchronous must clear
        // mAsyncTask under it before the deletion.
        QMutexLocker locker(&mLock);
        if (mAsyncTask) {
            QProcess* process = mAsyncTask;
            QMetaObject::invokeMethod(process, [process, request] {
                if (apply(*process, request)) {
                    // The process is the timer's context, so the callback is dropped if the child
                    // has ended and its object is gone.
                    QTimer::singleShot(kTerminateGraceMilliseconds, process, [process] {
                        if (process->state() != QProcess::NotRunning)
                            process->kill();
                    });
                }
            });
            return;
        }
    }
    // Separate fields keep a later pause or resume from overwriting a stop not yet picked up.
    // Within one field the last request wins: a suspend and a resume between two polls leave just
    // the resume.
    if (request == Kill || request == Terminate)
        mStopRequest = request;
    else
        mPauseRequest = request;
}

// The child cannot catch this kill, so it gets no chance to tidy up.
void NVCommandExcecuter::stopProcess() {
    request(Kill);
}

// Lets the child handle SIGTERM and end by itself, with the kill as fallback after the grace
// period.
void NVCommandExcecuter::stopProcessForRestore() {
    request(Terminate);
}

void NVCommandExcecuter::pause(bool suspend) {
    request(suspend ? Suspend : Resume);
}

// Blocks the calling thread for 20 ms, during which its event loop delivers nothing.
void NVCommandExcecuter::haltforamoment() {
    std::this_thread::sleep_for(20ms);
}
