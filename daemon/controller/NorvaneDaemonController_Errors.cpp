/*
 * Turns error text from the engines and the transfer tool into the run's records and session log
 * lines. The engine and run report methods build a short-lived DaemonErrorHost around this
 * controller and hand the work to a helper class. mTSErrorHandling reads the tool's message itself
 * and updates the run's error flag and the untransferred list. Folders refused for lack of
 * permission are gathered in a shared list, which is written out when a run ends.
 */
#include "NorvaneDaemonController.h"

#include "DaemonErrorHost.h"
#include "DaemonTrace.h"
#include "EngineErrorText.h"
#include "ErrorClassifier.h"
#include "FailedFileLines.h"
#include "RunErrorReport.h"

namespace {

// The file a message of the tool names: the text from the first double quote to the next double
// quote that the ending follows.
std::optional<QString> quotedFile(const QString& text, const QString& ending) {
    const qsizetype open = text.indexOf('"');
    if (open < 0)
        return std::nullopt;
    // Requiring the ending lets a name that holds a double quote come through whole. With the
    // ending " ", the text open "/a/b.txt" failed has its quotes at 5 and 14, so mid(6, 8) gives
    // /a/b.txt.
    const qsizetype close = text.indexOf("\"" + ending, open + 1);
    if (close < 0)
        return std::nullopt;
    return text.mid(open + 1, close - open - 1);
}

} // namespace

void NorvaneDaemonController::getError(const QString& text, NorvaneProcessLib* engine) {
    DaemonErrorHost host(*this);
    EngineErrorText(host).fromOutput(text, engine);
}

void NorvaneDaemonController::parseErrorFileforEngine(NorvaneProcessLib* engine) {
    DaemonErrorHost host(*this);
    EngineErrorText(host).fromErrorFile(engine);
}

void NorvaneDaemonController::parseError() {
    DaemonErrorHost host(*this);
    RunErrorReport(host).write();
}

std::optional<QString> NorvaneDaemonController::updateVerificationFailed(const QString& line) {
    return FailedFileLines::verificationFailedPath(line);
}

void NorvaneDaemonController::writePermissionDeniedFoldersToLog() {
    QStringList folders;
    {
        // The swap takes the list and empties it in one step under the lock, so a second call does
        // not repeat a folder. The file is written after the lock is released.
        std::lock_guard<std::mutex> guard(mLock);
        folders.swap(mPermissionDeniedFoldersArr);
    }
    QStringList session;
    for (const QString& folder : folders)
        session << QString("Error: %1 Reason: Permission denied").arg(folder);
    DaemonErrorHost::writeRunSessionLines(session, mSessionFilePath);
}

void NorvaneDaemonController::ErrorLog(const QString& text, NorvaneProcessLib* engine) {
    DaemonErrorHost host(*this);
    EngineErrorText(host).keep(text, engine);
}

// A missing or unreadable local file is recorded as not backed up; a lost connection is said
// once in the session log, unless the run was being stopped anyway.
void NorvaneDaemonController::mTSErrorHandling(const QString& text) {
    trace("Start of mTSErrorHandling  ", false);
    QVariantMap& untransferred = isRestore ? mUnTransferredRestoreFileList : mUnTransferredBackupFileList;
    const auto recordFile = [&](const QString& ending, const QString& reason) {
        // Set before the name is looked for, so a message without a quoted file still marks the
        // run as having a transfer error.
        mRun.mIsErrorInTransferFlag = true;
        if (const std::optional<QString> file = quotedFile(text, ending)) {
            untransferred.insert(*file, "Reason: " + reason);
            DaemonErrorHost::writeRunSessionLines(
                {QString("File not backedup: %1, Reason: %2").arg(*file, reason)}, mSessionFilePath);
        }
    };
    // The first match wins: a message that holds both phrases is recorded as a missing file.
    if (text.contains(QLatin1String("No such file or directory")))
        recordFile(" ", "No such file or directory");
    else if (text.contains(QLatin1String("Permission denied")))
        recordFile(": Permission denied", "Permission denied");
    else if (ErrorClassifier::isConnectionLoss(text) &&
             !(mIsBackupCancel && mAccountUnderMaintananceErrFlag && mIsCutoffBackup))
        DaemonErrorHost::writeRunSessionLines({"Connection refused"}, mSessionFilePath);
    trace("Exit of mTSErrorHandling  ", false);
}
