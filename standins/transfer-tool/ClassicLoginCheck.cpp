#include "ClassicLoginCheck.h"

#include "RsyncChild.h"
#include "StopSignal.h"
#include "ToolFailure.h"

#include <QEventLoop>
#include <QTimer>

ClassicLoginCheck::ClassicLoginCheck(const ToolCommandLine& commandLine, const RemoteTarget& target,
                                     ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mOutput(output) {}

void ClassicLoginCheck::reportExit(ToolOutput& output, int code) {
    output.record(
        QString("_exit_cleanup(code=%1, file=main.c, line=1060): about to call exit(%1)").arg(code));
}

int ClassicLoginCheck::run() {
    const QString port = mCommandLine.value("--port");
    if (mCommandLine.count('v') > 1)
        mOutput.record("opening tcp connection to " + mTarget.host() + " port " +
                       (port.isEmpty() ? "873" : port));
    QStringList arguments{"-8", "--no-motd"};
    for (const char* option : {"--timeout", "--port"}) {
        if (mCommandLine.hasValue(option))
            arguments << QString::fromLatin1(option) + "=" + mCommandLine.value(option);
    }
    arguments << mTarget.user() + "@" + mTarget.host() + "::" + mTarget.module() + mTarget.path() + "/";

    RsyncChild child;
    QByteArray output;
    QByteArray errors;
    int exitCode = -1;
    QEventLoop loop;
    connect(&child, &RsyncChild::outputArrived, this, [&](const QByteArray& bytes) { output += bytes; });
    connect(&child, &RsyncChild::errorArrived, this, [&](const QByteArray& bytes) { errors += bytes; });
    connect(&child, &RsyncChild::ended, this, [&](int code) {
        exitCode = code;
        loop.quit();
    });
    QTimer stopWatch;
    connect(&stopWatch, &QTimer::timeout, this, [&] {
        if (StopSignal::received())
            child.stop();
    });
    stopWatch.start(200);
    child.start(arguments, qEnvironmentVariable("RSYNC_PASSWORD"));
    loop.exec();

    for (const QByteArray& line : output.split('\n')) {
        if (!line.isEmpty())
            mOutput.record(QString::fromUtf8(line));
    }
    const int code = exitCode < 0 ? 20 : exitCode;
    if (code != 0) {
        for (const QByteArray& line : errors.split('\n')) {
            if (!line.isEmpty() && !line.startsWith("rsync error:"))
                mOutput.error(QString::fromUtf8(line));
        }
        mOutput.error(ToolFailure::tail(ToolVariant::fromProgramName("rsync"), code));
    }
    reportExit(mOutput, code);
    return code;
}
