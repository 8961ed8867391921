/*
 * Turns one parsed output line into log lines, a preview and a journal record. The line's own
 * flags and the run's direction decide which of these it gets, and the order is fixed: online log,
 * preview, session line, journal. The online log is written directly, while the sinks are optional
 * and tested first, because calling an empty std::function throws.
 */
#include "CompletedFileRecorder.h"

#include "OnlineLogController.h"
#include "TSUtility.h"

namespace {

QString sizeText(double size) {
    return TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(size)));
}

} // namespace

void CompletedFileRecorder::take(const EngineOutputChunk::Line& line, bool restore) const {
    if (!line.record)
        return;
    const EngineProgressRecord& record = *line.record;
    if (restore) {
        // A file in sync was not brought back; one with no known size is not named.
        if (line.backedUp && !record.label.isEmpty())
            logRestoredFile(record);
        return;
    }
    // The two flags are tested apart: a complete file that was in sync has recorded set without
    // backedUp, so it reaches the journal but no log.
    if (line.backedUp)
        logBackedUpFile(record);
    if (line.recorded && mSinks.journal)
        mSinks.journal(QVariantMap{{"LDBFilePath", record.path}, {"LDBFileSize", record.size}});
}

void CompletedFileRecorder::logBackedUpFile(const EngineProgressRecord& record) const {
    const QString size = sizeText(record.size);
    // All texts go into one arg call, so a path that holds "%3" is not taken for a place marker.
    OnlineLogController::SharedOnlineLogController().AppendOperationMessage(
        QString("Success: %1 Backed up file: %2 Size: %3").arg(record.label, record.path, size));
    if (mSinks.preview)
        mSinks.preview(record.path);
    if (mSinks.sessionLine)
        mSinks.sessionLine(
            QString("%1 Backed up file: %2 File Size: %3").arg(record.label, record.path, size));
}

void CompletedFileRecorder::logRestoredFile(const EngineProgressRecord& record) const {
    const QString size = sizeText(record.size);
    OnlineLogController::SharedOnlineLogController().AppendOperationMessage(
        QString("Success: Restored file: %1 Size: %2").arg(record.path, size));
    if (mSinks.sessionLine)
        mSinks.sessionLine(
            QString("%1 Restored file: %2 File Size: %3").arg(record.label, record.path, size));
}
