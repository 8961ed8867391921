/*
 * Checks which account entries a local folder lacks by running the rsync client, and replays its
 * answer as the tool's own output. A local path that is no folder ends the run with 23 before any
 * client starts. Otherwise the client runs to its end first; its standard output is then passed on
 * line by line, and its standard error only when the status is not 0.
 */
#include "ClassicSyncListing.h"

#include "RsyncListing.h"
#include "ToolFailure.h"

#include <QFileInfo>

ClassicSyncListing::ClassicSyncListing(const ToolCommandLine& commandLine, const RemoteTarget& source,
                                       ToolOutput& output)
    : mCommandLine(commandLine), mSource(source), mOutput(output) {}

int ClassicSyncListing::run() {
    const ToolVariant classic = ToolVariant::fromProgramName(QStringLiteral("rsync"));
    const QString local = mCommandLine.operands().at(1);
    if (!QFileInfo(local).isDir()) {
        for (const QString& line :
             ToolFailure::withTail(
                 classic, 23, {"rsync: change_dir \"" + local + "\" failed: No such file or directory (2)"})
                 .lines)
            mOutput.error(line);
        return 23;
    }
    QStringList options{"-r", "-v", "-n", "--ignore-existing"};
    if (mCommandLine.count('t') > 0)
        options << "-t";
    QStringList arguments = RsyncListing::arguments(mCommandLine, mSource, options);
    arguments << (local.endsWith('/') ? local : local + "/");
    const RsyncListing listing = RsyncListing::run(arguments, qEnvironmentVariable("RSYNC_PASSWORD"));
    // A negative exit code is no status the tool could return, so it becomes 20, as in
    // ClassicUpload::finish().
    const int code = listing.exitCode < 0 ? 20 : listing.exitCode;
    QList<QByteArray> lines = listing.output.split('\n');
    // Output that ends in a newline splits into one empty element too many. Only that one goes, so
    // the empty line before the summary is kept.
    if (lines.endsWith(QByteArray()))
        lines.removeLast();
    for (const QByteArray& line : lines)
        mOutput.record(QString::fromUtf8(line));
    if (code == 0)
        return 0;
    for (const QByteArray& line : listing.errors.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("rsync error:"))
            mOutput.error(QString::fromUtf8(line));
    }
    mOutput.error(ToolFailure::tail(classic, code));
    return code;
}
