#include "NorvaneProcessLib.h"

#include "ChildLifetime.h"
#include "FolderIdentity.h"
#include "NorvaneProcessLibController.h"
#include "TraceSink.h"

#include <QTimer>
#include <QtDebug>

#include <chrono>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kFinishedDelay = 1000ms;

// Exit status of a child that could not enter its start folder: it ran nothing.
constexpr int kStartFolderRefusedStatus = 126;

// Milliseconds of the system's monotonic clock, which other processes read too: the trace of an
// engine's end can be set against a watcher's own times.
double monotonicMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Length of the part of the bytes that does not end inside a UTF-8 character which later bytes
// could still complete. At most three bytes are held back; anything else that is not UTF-8 is
// left in the part and replaced when decoded.
qsizetype completeUtf8Length(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        qsizetype length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        return back < length ? size - back : size;
    }
    return size;
}

} // namespace

NorvaneProcessLib::NorvaneProcessLib(NorvaneProcessLibController* controller)
    : NorvaneProcessLib(controller, QString(), QString(), QString(), QString(), std::nullopt, QStringList()) {
}

NorvaneProcessLib::NorvaneProcessLib(NorvaneProcessLibController* controller, const QString& inputFile,
                                     const QString& outputFile, const QString& errorFile,
                                     const QString& workingDirectory,
                                     const std::optional<QProcessEnvironment>& environment,
                                     const QStringList& arguments)
    : mController(controller), mWorkingDirectory(workingDirectory), mEnvironment(environment),
      mArguments(arguments), mInputFile(inputFile), mOutputFile(outputFile), mErrorFile(errorFile) {}

NorvaneProcessLib::~NorvaneProcessLib() {
    if (mTask) {
        mTask->disconnect(this);
        if (mTask->state() != QProcess::NotRunning) {
            mTask->kill();
            mTask->waitForFinished(2000);
        }
    }
}

void NorvaneProcessLib::setArguments(const QStringList& arguments) {
    mArguments = arguments;
}

QStringList NorvaneProcessLib::arguments() const {
    return mArguments;
}

void NorvaneProcessLib::setEnvironment(const std::optional<QProcessEnvironment>& environment) {
    mEnvironment = environment;
}

void NorvaneProcessLib::setStartFolder(std::shared_ptr<const FolderIdentity> folder) {
    mStartFolder = std::move(folder);
}

void NorvaneProcessLib::startProcess() {
    if (mTask) {
        qWarning().noquote() << "ShellWrapper - the previous child has not ended; start ignored";
        return;
    }
    mIsProcessingStage = true;
    mTaskDidTerminate = false;
    mLaunchError.clear();
    mCumulativeSizeForSession = 0;
    mStreamSting.clear();
    mStdoutPending.clear();
    mStderrPending.clear();

    auto* task = new QProcess(this);
    // The folder stays open until the child has been made: the run holds it.
    const int startFolder = mStartFolder ? mStartFolder->descriptor() : -1;
    ChildLifetime::endWithParent(*task, [startFolder] {
        if (startFolder >= 0 && ::fchdir(startFolder) != 0)
            ::_exit(kStartFolderRefusedStatus);
    });
    mTask = task;
    if (!mInputFile.isEmpty())
        task->setStandardInputFile(mInputFile);
    if (!mOutputFile.isEmpty())
        task->setStandardOutputFile(mOutputFile);
    if (!mErrorFile.isEmpty())
        task->setStandardErrorFile(mErrorFile);
    if (!mWorkingDirectory.isEmpty())
        task->setWorkingDirectory(mWorkingDirectory);
    if (mEnvironment)
        task->setProcessEnvironment(*mEnvironment);

    connect(task, &QProcess::readyReadStandardOutput, this,
            [this, task] { getData(QProcess::StandardOutput, task->readAllStandardOutput()); });
    connect(task, &QProcess::readyReadStandardError, this,
            [this, task] { getData(QProcess::StandardError, task->readAllStandardError()); });
    connect(task, &QProcess::finished, this, &NorvaneProcessLib::taskStopped);
    connect(task, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            taskFailedToStart();
    });

    if (mArguments.isEmpty()) {
        taskFailedToStart();
        return;
    }
    task->setProgram(mArguments.first());
    task->setArguments(mArguments.mid(1));
    task->start();
    // A start that fails at once has been cleaned up inside start().
    if (mTask == task)
        mProcessId = task->processId();
}

void NorvaneProcessLib::stopProcess() {
    if (isRunning())
        mTask->kill();
}

void NorvaneProcessLib::stopProcessForRestore() {
    if (isRunning())
        mTask->terminate();
}

void NorvaneProcessLib::waitUntilExit() {
    waitUntilExit(-1);
}

bool NorvaneProcessLib::waitUntilExit(int milliseconds) {
    if (isRunning())
        mTask->waitForFinished(milliseconds);
    return !isRunning();
}

bool NorvaneProcessLib::isRunning() const {
    return mTask && mTask->state() != QProcess::NotRunning;
}

int NorvaneProcessLib::terminationStatus() const {
    if (!mTask || mTask->state() != QProcess::NotRunning)
        return 0;
    return mTask->exitCode();
}

qint64 NorvaneProcessLib::processId() const {
    return mProcessId;
}

QString NorvaneProcessLib::launchError() const {
    return mLaunchError;
}

bool NorvaneProcessLib::IsOperationIsRunning() const {
    return mIsProcessingStage;
}

void NorvaneProcessLib::SetIsOperationIsRunning(bool running) {
    mIsProcessingStage = running;
}

double NorvaneProcessLib::cumulativeSizeForSession() const {
    return mCumulativeSizeForSession;
}

void NorvaneProcessLib::setCumulativeSizeForSession(double size) {
    mCumulativeSizeForSession = size;
}

double NorvaneProcessLib::cumulativeSizeTillPrevSession() const {
    return mCumulativeSizeTillPrevSession;
}

void NorvaneProcessLib::setCumulativeSizeTillPrevSession(double size) {
    mCumulativeSizeTillPrevSession = size;
}

double NorvaneProcessLib::cumalativeIncrimaentalSkipSize() const {
    return mCumalativeIncrimaentalSkipSize;
}

void NorvaneProcessLib::setCumalativeIncrimaentalSkipSize(double size) {
    mCumalativeIncrimaentalSkipSize = size;
}

double NorvaneProcessLib::cumulativeIncrimaentalSkipSizeTillPrevSession() const {
    return mCumulativeIncrimaentalSkipSizeTillPrevSession;
}

void NorvaneProcessLib::SetCumulativeIncrimaentalSkipSizeTillPrevSession(double size) {
    mCumulativeIncrimaentalSkipSizeTillPrevSession = size;
}

QString NorvaneProcessLib::decodedText(QByteArray& pending, const QByteArray& bytes) {
    pending += bytes;
    const qsizetype complete = completeUtf8Length(pending);
    const QString text = QString::fromUtf8(pending.constData(), complete);
    pending.remove(0, complete);
    return text;
}

void NorvaneProcessLib::getData(QProcess::ProcessChannel channel, const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    if (channel == QProcess::StandardOutput) {
        mStreamSting += decodedText(mStdoutPending, bytes);
        const qsizetype lastLineFeed = mStreamSting.lastIndexOf('\n');
        if (lastLineFeed < 0)
            return;
        const QString lines = mStreamSting.left(lastLineFeed + 1);
        mStreamSting.remove(0, lastLineFeed + 1);
        if (mController)
            mController->updateProgress(lines, this);
    } else {
        const QString text = decodedText(mStderrPending, bytes);
        if (!text.isEmpty() && mController)
            mController->getError(text, this);
    }
}

void NorvaneProcessLib::taskStopped() {
    if (mTaskDidTerminate)
        return;
    mTaskDidTerminate = true;
    const double noticed = monotonicMilliseconds();
    // QProcess has read the child's streams to their end before it reports the end: what it still
    // holds is the rest of this run's output, and no pause is needed for late reads, which would
    // only hold up the main thread and the hand-over to the next list.
    if (mOutputFile.isEmpty())
        getData(QProcess::StandardOutput, mTask->readAllStandardOutput());
    if (mErrorFile.isEmpty())
        getData(QProcess::StandardError, mTask->readAllStandardError());
    cleanup();
    // The hand-over to the next list waits for the end notice: how late its timer started
    // after the child's end is what the trace shows.
    TraceSink::trace(QString("ShellWrapper - child %1 ended: noticed at %2 ms, end notice timer started at "
                             "%3 ms (monotonic clock)")
                         .arg(mProcessId)
                         .arg(noticed, 0, 'f', 3)
                         .arg(monotonicMilliseconds(), 0, 'f', 3));
}

void NorvaneProcessLib::taskFailedToStart() {
    if (mTaskDidTerminate)
        return;
    mTaskDidTerminate = true;
    const QString program = mArguments.isEmpty() ? QString() : mArguments.first();
    // The reason names the program: the arguments are gone after the clean-up.
    mLaunchError = mArguments.isEmpty() ? QStringLiteral("no program given")
                                        : QString("%1: %2").arg(program, mTask->errorString());
    qWarning().noquote() << "ShellWrapper - failed to launch" << mLaunchError;
    cleanup();
}

void NorvaneProcessLib::cleanup() {
    if (!mTask)
        return;
    // A character cut off at the very end of the error stream is still reported, replaced;
    // text after the last line feed of the output is never reported.
    if (!mStderrPending.isEmpty() && mController) {
        const QString rest = QString::fromUtf8(mStderrPending);
        mStderrPending.clear();
        mController->getError(rest, this);
    }
    mTask->disconnect(this);
    mTask->deleteLater();
    mTask = nullptr;

    QTimer::singleShot(kFinishedDelay, this, [this] {
        if (mController)
            mController->processFinishedOfEngine(this);
    });

    mIsProcessingStage = false;
    mArguments.clear();
    mTaskDidTerminate = false;
    mInputFile.clear();
    mOutputFile.clear();
    mErrorFile.clear();
    mWorkingDirectory.clear();
}
