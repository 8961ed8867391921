#include "Authorization.h"

#include "ChildLifetime.h"
#include "TerminationSignals.h"

namespace {

// pkexec's exit codes when it did not run the program.
constexpr int kDismissedExit = 126;
constexpr int kNotAuthorizedExit = 127;

// Each removal is a few system calls, dpkg's removal of a package a few seconds; a helper that
// has not answered in this long is taken as stuck.
constexpr int kAnswerTimeoutMs = 300000;
constexpr int kPollMs = 250;

} // namespace

Authorization::Authorization(const QString& helperPath) : mHelperPath(helperPath) {
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    ChildLifetime::endWithParent(mProcess);
}

Authorization::~Authorization() {
    finish();
}

Authorization::Refusal Authorization::start(QString* detail) {
    mProcess.start("pkexec", {mHelperPath});
    if (!mProcess.waitForStarted(-1)) {
        if (detail)
            *detail = mProcess.errorString();
        return Refusal::Missing;
    }
    // The password dialog may stay open for as long as the user likes: no time-out, only a stop.
    QString first;
    for (;;) {
        if (TerminationSignals::isRequested()) {
            mProcess.kill();
            mProcess.waitForFinished();
            return Refusal::Stopped;
        }
        first = readLine(kPollMs);
        if (!first.isNull() || mProcess.state() == QProcess::NotRunning)
            break;
    }
    if (first == QLatin1String("ready")) {
        mReady = true;
        return Refusal::None;
    }
    mProcess.closeWriteChannel();
    mProcess.waitForFinished();
    const QString said = (first.isNull() ? QString() : first + " ") +
                         QString::fromUtf8(mProcess.readAllStandardError()).trimmed();
    if (detail)
        *detail = said.trimmed();
    if (mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == kDismissedExit)
        return Refusal::Dismissed;
    if (mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == kNotAuthorizedExit)
        return Refusal::NotAuthorized;
    return Refusal::HelperFailed;
}

QString Authorization::request(const QString& line) {
    if (!mReady || mProcess.state() != QProcess::Running || line.contains('\n'))
        return QString();
    mProcess.write(line.toUtf8() + '\n');
    mProcess.waitForBytesWritten(kAnswerTimeoutMs);
    const QString answer = readLine(kAnswerTimeoutMs);
    return answer.isNull() ? QString() : answer;
}

void Authorization::finish() {
    mReady = false;
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(kAnswerTimeoutMs)) {
        mProcess.kill();
        mProcess.waitForFinished();
    }
}

// A null string when no whole line came within the time.
QString Authorization::readLine(int timeoutMs) {
    while (!mProcess.canReadLine()) {
        if (mProcess.state() == QProcess::NotRunning || !mProcess.waitForReadyRead(timeoutMs))
            break;
    }
    if (!mProcess.canReadLine())
        return QString();
    return QString::fromUtf8(mProcess.readLine()).chopped(1);
}
