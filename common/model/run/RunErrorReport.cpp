/*
 * Goes through both engines' kept error texts line by line, counts failures and builds the session
 * log's list of failed files. Verification warnings and failed-file lines are tested separately,
 * so one line can count as both. Session lines are gathered and written together at the end, while
 * failed-file reports reach the trace and the online log as they are found.
 */
#include "RunErrorReport.h"

#include "EngineKind.h"
#include "FailedFileLines.h"
#include "OnlineLogController.h"
#include "RunErrorHost.h"

#include <QSet>

namespace {

const QString kVerificationFailed = QStringLiteral("failed verification -- update");

} // namespace

// A line repeated in the kept text (the same list retried, the same warning on standard error
// and in the error file) is one failure, counted and reported once.
void RunErrorReport::write() {
    // The struct is const, yet its counts are raised below, so those members must allow that, as
    // references do.
    const RunErrorHost::Fields fields = mHost.errorFields();
    QString whole = fields.engineOneText;
    if (!fields.engineTwoText.isEmpty())
        whole += "\n" + fields.engineTwoText;
    QStringList session;
    if (!whole.isEmpty()) {
        mHost.traceLine(QString("Complete Error:%1").arg(whole));
        QSet<QString> seen;
        for (const QString& line : whole.split('\n')) {
            if (line.isEmpty() || seen.contains(line))
                continue;
            seen.insert(line);
            // A wider test than the one in verificationFailedPath: a line without the full "update
            // retained (will try again)." wording passes here but is not counted.
            if (line.contains(kVerificationFailed)) {
                if (const std::optional<QString> path = FailedFileLines::verificationFailedPath(line)) {
                    ++fields.verificationFailedCount;
                    session << QString("Error:%1 Reason: failed verification -- update retained").arg(*path);
                }
            }
            if (!FailedFileLines::isFailedFileLine(line))
                continue;
            fields.errorInTransfer = true;
            // Counted even if the engine kind can make no report from the line.
            ++fields.failureCount;
            if (const std::optional<QString> report = mHost.errorKind().failedFileReport(line)) {
                session << *report;
                mHost.traceLine(*report);
                OnlineLogController::SharedOnlineLogController().AppendOperationMessage(*report);
            }
        }
    }
    // Reached with an empty list too, when neither engine left any text.
    mHost.writeSessionLines(session);
    mHost.writePermissionDeniedFolders();
    mHost.traceLine("Exit of parseError  ");
}
