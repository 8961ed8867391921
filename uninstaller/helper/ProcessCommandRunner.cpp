/*
 * Runs a program to its end with a fixed environment, its error output merged into its normal
 * output.
 */
#include "ProcessCommandRunner.h"

#include <QProcess>

namespace {

// dpkg's removal of the package runs its maintainer scripts; ten minutes is far beyond that.
constexpr int kTimeoutMs = 600000;

} // namespace

ProcessCommandRunner::ProcessCommandRunner(const QString& toolFolder, const QProcessEnvironment& environment)
    : mToolFolder(toolFolder), mEnvironment(environment) {}

int ProcessCommandRunner::run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessEnvironment(mEnvironment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A program that asks a question reads end of file instead of waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(mToolFolder.isEmpty() ? program : mToolFolder + "/" + program, arguments);
    // The limit applies to the start and to the finish separately.
    const bool ended = process.waitForStarted(kTimeoutMs) && process.waitForFinished(kTimeoutMs);
    if (!ended) {
        // Waiting again after the kill lets the process be collected before its output is read.
        process.kill();
        process.waitForFinished();
    }
    if (output)
        *output = QString::fromUtf8(process.readAll()).trimmed();
    // A crash has no meaningful exit code, so it counts as -1 too.
    if (!ended || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
