/*
 * Gives error handling its access to the daemon controller: the run's error state, its settings
 * and the actions an error can call for. Nearly everything is passed straight to the controller,
 * which owns the state. Session lines are the exception; they go through the shared progress
 * logger.
 */
#include "DaemonErrorHost.h"

#include "DaemonTrace.h"
#include "NorvaneDaemonController.h"
#include "TSBackupProgressLogger.h"

// The values are matched by position, so their order must follow that of RunErrorHost::Fields; a
// change there needs the same change here.
RunErrorHost::Fields DaemonErrorHost::errorFields() {
    NorvaneDaemonController& c = mController;
    return {c.mEngineOneErrorStr,
            c.mEngineTwoErrorStr,
            c.mRun.mEngineOneRetryFlag,
            c.mRun.mEngineTwoRetryFlag,
            c.mAccountUnderMaintananceErrFlag,
            c.mOrkaQuotaExceeded,
            c.mISEncFailedCount,
            c.mRun.mIsErrorInTransferFlag,
            c.mRun.mFailureCount,
            c.mVerificationFailedCount};
}

const EngineKind& DaemonErrorHost::errorKind() const {
    return mController.runEngineKind();
}

const RunProfile& DaemonErrorHost::errorProfile() const {
    return mController.mRunProfile;
}

bool DaemonErrorHost::runCancelled() const {
    return mController.mIsBackupCancel;
}

QString DaemonErrorHost::toolPath() const {
    return mController.mTessaryExecutorPath;
}

// A pointer that differs from engineOne() is answered with 2, so callers should pass one of the
// run's engines.
int DaemonErrorHost::engineNumber(const NorvaneProcessLib* engine) const {
    return engine == mController.engineOne() ? 1 : 2;
}

// The error log the run gave the engine at its start.
QString DaemonErrorHost::errorFilePath(int engine) const {
    // Engine numbers start at 1 and the array at 0: engine 1 reads entry 0, any other number entry
    // 1.
    return mController.pathForApplicationKey(mController.mRunProfile.files.errorLog[engine == 1 ? 0 : 1]);
}

bool DaemonErrorHost::handleCancelledAccount(const QString& text) {
    return mController.handleCancelAccount(text);
}

void DaemonErrorHost::closeProgressWindow() {
    mController.closeBackupProgressWindow();
}

void DaemonErrorHost::stopListsAndEngines() {
    // Set before the engines are stopped, so that whatever the stop sets off already finds the
    // file lists marked as done.
    mController.mRun.mFilesEnumerationDone = true;
    mController.stopRunningEngines();
}

void DaemonErrorHost::cleanUpRun() {
    mController.cleanUpSection();
}

void DaemonErrorHost::lookUpMovedAccount() {
    // Set before the script call, so the flag is already in place when the call runs.
    mController.specialErrorOnAccountMove = true;
    mController.makeScriptCall(mController.currentTessaryUserName());
}

void DaemonErrorHost::traceLine(const QString& line) {
    trace(line, false);
}

void DaemonErrorHost::writeSessionLines(const QStringList& lines) {
    writeRunSessionLines(lines, mController.mSessionFilePath);
}

void DaemonErrorHost::writePermissionDeniedFolders() {
    mController.writePermissionDeniedFoldersToLog();
}

// Each line goes to both the daemon session and the given session file. Only the final line
// carries the last mark: three lines pass false, false, true. An empty list writes nothing, so no
// last mark is sent either.
void DaemonErrorHost::writeRunSessionLines(const QStringList& lines, const QString& sessionFile) {
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        logger.logDaemonSession(lines.at(i), last);
        logger.writeSessionLog(lines.at(i), sessionFile, last);
    }
}
