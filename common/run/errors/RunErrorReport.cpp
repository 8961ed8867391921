/*
 * Writes the end-of-run report from the kept error texts of both engines. The texts are joined and
 * each distinct line is read once, raising the run's own counters and flags through the references
 * that errorFields() hands out. Session lines gather in mSession and go to the host in one call at
 * the end.
 */
#include "RunErrorReport.h"

#include "EngineKind.h"
#include "OnlineLogController.h"
#include "RunErrorHost.h"
#include "RunProfile.h"

#include <QSet>

namespace {

using FailedFile = FailedFileLines::FailedFile;
using ReportForm = FailedFileLines::ReportForm;

void traceUnlessEmpty(RunErrorHost& host, const QString& line) {
    if (!line.isEmpty())
        host.traceLine(line);
}

} // namespace

QString RunErrorReport::wholeText(const ReportForm& form) {
    const RunErrorHost::Fields fields = mHost.errorFields();
    // With engine one's text empty and engine two's "x", this form gives "x"; the other gives
    // "\nx", whose empty first line is skipped when the lines are read.
    if (form.skipsEmptyTexts && fields.engineOneText.isEmpty())
        return fields.engineTwoText;
    return fields.engineTwoText.isEmpty() ? fields.engineOneText
                                          : fields.engineOneText + "\n" + fields.engineTwoText;
}

// A file named each line goes to the session logs, the trace and the online log at once; one
// named once waits for the end of the text.
void RunErrorReport::name(const FailedFile& file, const ReportForm& form) {
    if (form.namesEachFileOnce) {
        // The first line that names a path also settles its reason; the vector keeps the order of
        // the text, which the set would not.
        if (!mNamedPaths.contains(file.path)) {
            mNamedPaths.insert(file.path);
            mNamedOnce.push_back(file);
        }
        return;
    }
    const QString report = file.report();
    mSession << report;
    mHost.traceLine(report);
    OnlineLogController::SharedOnlineLogController().AppendOperationMessage(report);
}

void RunErrorReport::readLine(const QString& line, const ReportForm& form) {
    const RunErrorHost::Fields fields = mHost.errorFields();
    const ErrorClassifier::Column column = mHost.errorProfile().errorColumn;
    const FailedFileLines::Marks marks = FailedFileLines::marksOf(line, column);
    // This must come before the transfer mark below, which reads the same flag: a maintenance line
    // then spares itself and the lines after it, but not a mark already set by earlier ones.
    if (marks.underMaintenance)
        fields.underMaintenance = true;
    if (marks.verificationFailed) {
        if (const std::optional<QString> path = FailedFileLines::verificationFailedPath(line)) {
            ++fields.verificationFailedCount;
            mSession << QString("Error:%1 Reason: failed verification -- update retained").arg(*path);
        }
    }
    if (!marks.failedFile)
        return;
    if (!form.maintenanceSparesTransferMark || !fields.underMaintenance)
        fields.errorInTransfer = true;
    // The failure counts even when no file can be read from the line, so the count may exceed the
    // files named.
    ++fields.failureCount;
    if (const std::optional<FailedFile> file = mHost.errorKind().failedFile(line, column))
        name(*file, form);
}

// A line repeated in the kept text (the same list retried, the same warning on standard error
// and in the error file) is one failure, counted and reported once.
void RunErrorReport::write() {
    const ReportForm& form = FailedFileLines::reportForm(mHost.errorProfile().errorColumn);
    traceUnlessEmpty(mHost, form.startTrace);
    // Leftovers of an earlier report would otherwise be written again, and their paths would keep
    // files from being named in this one.
    mSession.clear();
    mNamedOnce.clear();
    mNamedPaths.clear();
    const QString whole = wholeText(form);
    if (!whole.isEmpty()) {
        mHost.traceLine(form.wholeTextTrace.arg(whole));
        QSet<QString> seen;
        for (const QString& line : whole.split('\n')) {
            if (line.isEmpty() || seen.contains(line))
                continue;
            seen.insert(line);
            readLine(line, form);
        }
        for (const FailedFile& file : mNamedOnce) {
            OnlineLogController::SharedOnlineLogController().AppendOperationMessage(file.report());
            mSession << file.report();
        }
    }
    // This runs for an empty text too, so the host must accept an empty list.
    mHost.writeSessionLines(mSession);
    mHost.writePermissionDeniedFolders();
    mHost.traceLine(form.endTrace);
}
