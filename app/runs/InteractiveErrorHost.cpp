#include "InteractiveErrorHost.h"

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

// The application's runs do not end on a refused account of their own (its schedules and login
// list stay as they are): the text is read by the table's rows below like any other.
bool InteractiveErrorHost::handleCancelledAccount(const QString&) {
    return false;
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
