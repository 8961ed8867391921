#include "InteractiveErrorHost.h"

#include "AccountRefusal.h"
#include "InteractiveRunHost.h"
#include "NorvaneforMacController.h"
#include "RunProfile.h"
#include "TSLogger.h"

RunErrorHost::Fields InteractiveErrorHost::errorFields() {
    InteractiveRunState& run = mController.mRun;
    RunState& state = mHost.runState();
    RunOutputState& output = mHost.outputState();
    return {
        output.mEngineOneErrorStr,           output.mEngineTwoErrorStr,           state.mEngineOneRetryFlag,
        state.mEngineTwoRetryFlag,           run.mAccountUnderMaintananceErrFlag, run.mOrkaQuotaExceeded,
        mController.mEncryptionFailureCount, state.mIsErrorInTransferFlag,        run.mFailureCount,
        run.verificationFailedCount};
}

const EngineKind& InteractiveErrorHost::errorKind() const {
    return mController.runEngineKind();
}

const RunProfile& InteractiveErrorHost::errorProfile() const {
    return mHost.profile();
}

bool InteractiveErrorHost::runCancelled() const {
    return mController.mRun.mIsBackupCancel;
}

QString InteractiveErrorHost::toolPath() const {
    return mController.session().mTessaryExecutorPath;
}

int InteractiveErrorHost::engineNumber(const NorvaneProcessLib* engine) const {
    const TwoEngineRun* run = mHost.run();
    return run && run->engineNumber(engine) == 1 ? 1 : 2;
}

QString InteractiveErrorHost::errorFilePath(int engine) const {
    return mController.runFilePath(mHost.profile().files.errorLog[engine == 1 ? 0 : 1]);
}

// The account was refused (cancelled, expired, or its password no longer matches): no retry can
// pass that, so the run stops at once. The user reads why in the session log; a cancelled or
// expired account loses its jobs, and any refused one its place in the logged-in list. The other
// engine's refusal of the same account tells nothing new.
bool InteractiveErrorHost::handleCancelledAccount(const QString& text) {
    const AccountRefusal::Kind refusal = AccountRefusal::of(text);
    if (refusal == AccountRefusal::Kind::None)
        return false;
    const QString message = AccountRefusal::message(refusal, mController.currentNorvaneUserName());
    if (mController.mRun.stopReason == message)
        return true;
    TSLogger::logInteractiveTrace(message);
    mController.logRunLine(message);
    for (const QString& problem : AccountRefusal::handleCancelAccount(
             refusal, mController.currentTessaryUserName(), mController.currentNorvaneUserName(),
             mController.writablePathForApplicationFile(NorvaneforMacController::kLoggedInUserNamesListPath)))
        TSLogger::logInteractiveTrace(problem);
    stopRunFor(message);
    return true;
}

// Every later file would fail the same way; the message naming the file is written already.
void InteractiveErrorHost::localDiskFull() {
    if (mController.mRun.stopReason.isEmpty())
        stopRunFor(QStringLiteral("Insufficient disk space."));
}

// Nothing of the run is retried any more; the window closes now, and the run's end, once its
// engines have stopped, gives the reason.
void InteractiveErrorHost::stopRunFor(const QString& reason) {
    mController.mRun.stopReason = reason;
    mHost.runState().clearRetries();
    mController.closeProgressWindow();
    mHost.stopRun();
}

void InteractiveErrorHost::closeProgressWindow() {
    mController.closeProgressWindow();
}

void InteractiveErrorHost::stopListsAndEngines() {
    mHost.runState().mFilesEnumerationDone = true;
    mHost.stopEngines();
}

// The run stops as a cancel does; its engines' ends then take the run's end, which names the
// account's maintenance.
void InteractiveErrorHost::cleanUpRun() {
    mHost.stopRun();
}

// The application does not look the account up again during a run; its table never asks.
void InteractiveErrorHost::lookUpMovedAccount() {}

void InteractiveErrorHost::traceLine(const QString& line) {
    TSLogger::logInteractiveTrace(line);
}

void InteractiveErrorHost::writeSessionLines(const QStringList& lines) {
    for (const QString& line : lines)
        mController.logRunLine(line);
}

void InteractiveErrorHost::writePermissionDeniedFolders() {
    InteractiveRunState& run = mController.mRun;
    for (const QString& folder : run.mPermissionDeniedFoldersArr)
        mController.logRunLine(QString("Error: %1 Reason: Permission denied").arg(folder));
    run.mPermissionDeniedFoldersArr.clear();
}
