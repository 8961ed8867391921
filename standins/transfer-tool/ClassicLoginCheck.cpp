/*
 * Runs one rsync listing of the target, relays its output and, on failure, its errors, then prints
 * the closing exit line. The code in that line is the one run() returns.
 */
#include "ClassicLoginCheck.h"

#include "RsyncListing.h"
#include "ToolFailure.h"

ClassicLoginCheck::ClassicLoginCheck(const ToolCommandLine& commandLine, const RemoteTarget& target,
                                     ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mOutput(output) {}

void ClassicLoginCheck::reportExit(ToolOutput& output, int code) {
    // A single arg() fills both "%1" places, so the two numbers cannot differ.
    output.record(
        QString("_exit_cleanup(code=%1, file=main.c, line=1060): about to call exit(%1)").arg(code));
}

int ClassicLoginCheck::run() {
    const QString port = mCommandLine.value("--port");
    // Needs at least two "v" flags, as in "-vvv"; without a port the line names 873, the rsync
    // daemon's default.
    if (mCommandLine.count('v') > 1)
        mOutput.record("opening tcp connection to " + mTarget.host() + " port " +
                       (port.isEmpty() ? "873" : port));
    const RsyncListing listing = RsyncListing::run(RsyncListing::arguments(mCommandLine, mTarget),
                                                   qEnvironmentVariable("RSYNC_PASSWORD"));
    const QByteArray& output = listing.output;
    const QByteArray& errors = listing.errors;
    const int exitCode = listing.exitCode;

    for (const QByteArray& line : output.split('\n')) {
        if (!line.isEmpty())
            mOutput.record(QString::fromUtf8(line));
    }
    // A negative code is no exit status, so it is reported as 20.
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
