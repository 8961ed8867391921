/*
 * Lists the module recursively through the rsync client and reprints its entries in bracket form.
 * run() has the complete output before it converts a line, and bracketLine() filters out what is
 * not an entry. Entries are printed before the exit code is looked at, so a failed run can show a
 * partial list ahead of its errors.
 */
#include "ClassicSearchListing.h"

#include "RsyncListing.h"
#include "ToolFailure.h"

#include <QRegularExpression>

ClassicSearchListing::ClassicSearchListing(const ToolCommandLine& commandLine, const RemoteTarget& target,
                                           ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mOutput(output) {}

QString ClassicSearchListing::bracketLine(const QString& listingLine) {
    // "drwxr-xr-x 4,096 2026/01/05 10:00:00 docs" becomes "[drwxr-xr-x][4096][2026/01/05
    // 10:00:00][docs/]". Just one space is matched before the name, so a name's own leading spaces
    // survive.
    static const QRegularExpression entry(
        R"(^([-dlcbps][-rwxsStT]{9})\s+([\d,.]+)\s+(\d{4}/\d{2}/\d{2})\s+(\d{2}:\d{2}:\d{2})\s(.+)$)");
    const QRegularExpressionMatch match = entry.match(listingLine);
    if (!match.hasMatch())
        return {};
    const QString permissions = match.captured(1);
    QString path = match.captured(5);
    if (permissions.startsWith('d') && path != QLatin1String("."))
        path += '/';
    return QString("[%1][%2][%3 %4][%5]")
        .arg(permissions, QString(match.captured(2)).remove(',').remove('.'), match.captured(3),
             match.captured(4), path);
}

int ClassicSearchListing::run() {
    mOutput.record(QStringLiteral("receiving file list ..."));
    const RsyncListing listing = RsyncListing::run(RsyncListing::arguments(mCommandLine, mTarget, {"-r"}),
                                                   qEnvironmentVariable("RSYNC_PASSWORD"));
    for (const QByteArray& line : listing.output.split('\n')) {
        const QString entry = bracketLine(QString::fromUtf8(line));
        if (!entry.isEmpty())
            mOutput.record(entry);
    }
    const int code = listing.exitCode < 0 ? 20 : listing.exitCode;
    if (code != 0) {
        for (const QByteArray& line : listing.errors.split('\n')) {
            if (!line.isEmpty() && !line.startsWith("rsync error:"))
                mOutput.error(QString::fromUtf8(line));
        }
        mOutput.error(ToolFailure::tail(ToolVariant::fromProgramName("rsync"), code));
        return code;
    }
    mOutput.record(QString());
    // The figures are fixed text, not measured from the run.
    mOutput.record(QStringLiteral("sent 20 bytes  received 120 bytes  280.00 bytes/sec"));
    return 0;
}
