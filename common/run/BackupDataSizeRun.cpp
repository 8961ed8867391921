/*
 * Runs the classic tool once for an engine's source list to learn what a backup would send.
 * start() first clears the engine's result files, then builds the arguments and starts the
 * process, or reports false if something it needs is missing. The outcome arrives through
 * finished(), while the figures themselves are left in files for others to read. One process is
 * held at a time, and cancel() ends it through the same signal.
 */
#include "BackupDataSizeRun.h"

#include "ClassicEngine.h"
#include "FileListWalk.h"
#include "RunFileHost.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

int sideOf(int engine) {
    return engine == 2 ? 1 : 0;
}

} // namespace

BackupDataSizeRun::BackupDataSizeRun(RunFileHost& host, const RunProfile& profile, QObject* parent)
    : QObject(parent), mHost(host), mProfile(profile) {}

BackupDataSizeRun::~BackupDataSizeRun() {
    // Destroying a QProcess kills a tool that still runs, which can emit its signals; without the
    // disconnect they would reach this object while it is being destroyed.
    if (mProcess)
        mProcess->disconnect(this);
}

QString BackupDataSizeRun::sourceList(int engine) const {
    return mHost.runFilePath(mProfile.files.source[sideOf(engine)]);
}

QStringList BackupDataSizeRun::arguments(const Request& request) const {
    const QString port = request.tunnel ? request.tunnelPort : TSLocalizedString(mProfile.directPortKey);
    // A key without a configured value comes back as itself, so it must not be taken for a port.
    // The empty list tells start() not to run the tool.
    if (port.isEmpty() || port == mProfile.directPortKey)
        return {};
    // Through the tunnel the tool connects to this machine, and the tunnel leads on to the server.
    const QString host = request.tunnel ? QStringLiteral("localhost") : request.server;
    return {"-v",
            "-t",
            request.engine == 2 ? "-J" : "-j",
            "--compress",
            "--inplace",
            "--port=" + port,
            "--timeout=90",
            "--block-size=30720",
            "--progress",
            "--relative",
            "--files-from=" + sourceList(request.engine),
            "/",
            QString("%1@%2::tessary/%3").arg(request.user, host, request.computerFolder)};
}

// The files of an earlier size run must not be read as this one's: the request list and the
// size go empty, and so does engine two's increment list; engine one's is only removed.
void BackupDataSizeRun::prepareFiles(int engine) const {
    const int side = sideOf(engine);
    const QString requests = mHost.runFilePath(mProfile.files.requestList[side]);
    const QString increments = mHost.runFilePath(mProfile.files.incrementList[side]);
    const QString size = mHost.runFilePath(mProfile.files.requestSize[side]);
    for (const QString& file : {requests, increments, size})
        QFile::remove(file);
    QStringList emptied{requests, size};
    if (engine == 2)
        emptied << increments;
    for (const QString& file : emptied)
        FileListWalk::writeListFile(file, QByteArray());
}

void BackupDataSizeRun::start(const Request& request) {
    // The files are cleared before the checks, so a run that is not made leaves no earlier figures
    // behind either.
    prepareFiles(request.engine);
    const QStringList arguments = this->arguments(request);
    if (!QFileInfo::exists(sourceList(request.engine)) || arguments.isEmpty() || request.tool.isEmpty()) {
        TraceSink::trace(QString("The size run of engine %1 is not made: %2")
                             .arg(request.engine)
                             .arg(arguments.isEmpty() ? "no port is configured" : "no source list"));
        return finishLater(false);
    }
    // The password is passed in the environment, so it appears neither in this trace nor among the
    // arguments.
    TraceSink::trace("\"" + request.tool + "\" " + arguments.join(' '));
    mProcess = std::make_unique<QProcess>();
    mProcess->setProgram(request.tool);
    mProcess->setArguments(arguments);
    // The last argument is 1 for both engines, so the environment gets none of the settings meant
    // for engine two.
    mProcess->setProcessEnvironment(
        ClassicEngine().environment(request.base, request.password, QProcessEnvironment(), 1));
    // Nobody answers prompts or reads the output here; without the null devices QProcess would
    // collect the output in memory.
    mProcess->setStandardInputFile(QProcess::nullDevice());
    mProcess->setStandardOutputFile(QProcess::nullDevice());
    mProcess->setStandardErrorFile(QProcess::nullDevice());
    connect(mProcess.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        emit finished(status == QProcess::NormalExit && exitCode == 0);
    });
    // A tool that fails to start emits no QProcess::finished, so that case is reported here. Other
    // errors are left out because a crash is followed by finished, and the result would be sent
    // twice.
    connect(mProcess.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit finished(false);
    });
    mProcess->start();
}

void BackupDataSizeRun::cancel() {
    // A killed process does not end as NormalExit, which is how finished(false) comes about.
    if (isRunning())
        mProcess->kill();
}

bool BackupDataSizeRun::isRunning() const {
    return mProcess && mProcess->state() != QProcess::NotRunning;
}

void BackupDataSizeRun::finishLater(bool result) {
    // Going through the event loop lets start() return before the signal comes, as it does for a
    // real run. With this object as context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this, result] { emit finished(result); });
}
