#include "DaemonRunHost.h"

#include "DaemonTrace.h"
#include "NorvaneDaemonController.h"
#include "ProxyController.h"
#include "TSLogger.h"

#include <QThread>

namespace {

constexpr int kRetriesBeforeGivingUp = 14;

// Changes the main thread makes outside the run's own calls (a stop request, a quota refresh)
// reach the walk by the next refresh at the latest.
constexpr int kWalkStateRefreshMs = 100;

ProxyController proxySettings(const NorvaneDaemonController& controller) {
    return ProxyController::initWithProxyDetailsFilePath(
        controller.pathForApplicationFile(NorvaneDaemonController::kProxySetting));
}

} // namespace

DaemonRunHost::DaemonRunHost(NorvaneDaemonController& controller) : mController(controller) {
    mWalkStateRefresh.setInterval(kWalkStateRefreshMs);
    mWalkStateRefresh.callOnTimeout([this] { publishWalkState(); });
}

QString DaemonRunHost::runFilePath(const QString& key) const {
    return mController.pathForApplicationKey(key);
}

int DaemonRunHost::throttleShare() const {
    return mController.bandwidthThrottleValue();
}

void DaemonRunHost::liftPause() {
    mController.liftPause();
}

void DaemonRunHost::logRunLine(const QString& line) {
    mController.logRunLine(line);
}

void DaemonRunHost::stopRun() {
    mController.stopRun();
    publishWalkState();
}

void DaemonRunHost::traceRunLine(const QString& line) {
    trace(line);
}

QString DaemonRunHost::runAccountName() const {
    return mController.currentNorvaneUserName();
}

// A run stopped while the writer was being started stays stopped: nothing is listed for it.
std::optional<QStringList> DaemonRunHost::beginWalk(const QStringList& backupSet) {
    NorvaneDaemonController& c = mController;
    if (!c.mIsRunning) {
        trace("The backup set is not listed: the run ended before its file list was begun");
        return std::nullopt;
    }
    {
        std::lock_guard<std::mutex> guard(c.mLock);
        c.mPermissionDeniedFoldersArr.clear();
        c.mSkippedFiles.clear();
        c.mSkippedLinks.clear();
        // A continuous run brings its own, chosen before it started.
        if (!c.mISCDPBackupRunning)
            c.mSkippedLargeFiles.clear();
        c.mSkippedSpecialFiles.clear();
    }
    trace("Start of writeBackupsetObjectsToFile  ");
    c.isQuotaExceededDisplayOnce = false;
    c.logMultipleMacBackupFolder();
    const bool rulesKnown = c.loadExclusionsForRun();
    c.calculateSizeInBackground();
    c.mRun.mBackupsetCountOnTheFly = -1;
    c.mRun.isUpdatedLogFileTransferDetails = c.isUpdatedUserLogoutMsg = c.isUpdatedquotaDetailsMsg = false;
    c.prepareScheduleProcessFolder();
    c.mIsBackupRunning = true;
    c.mRun.mTotalFileCount = 0;
    publishWalkState();
    mWalkStateRefresh.start();
    return rulesKnown ? c.mExclusions.topLevelEntries(backupSet) : QStringList();
}

// On the walk's thread the state last published; on the main thread (a run driven
// synchronously) the state now.
FileListWalk::RunState DaemonRunHost::walkState(bool withQuota) {
    // Once the daemon stops, the walk ends without the main thread, which may be waiting for it.
    if (mController.isStoppingForTermination()) {
        FileListWalk::RunState stopped;
        stopped.running = false;
        return stopped;
    }
    if (QThread::currentThread() == mController.thread())
        publishWalkState();
    return mWalkState.read(withQuota);
}

void DaemonRunHost::publishWalkState() {
    mWalkState.publish(currentWalkState());
}

FileListWalk::RunState DaemonRunHost::currentWalkState() const {
    const NorvaneDaemonController& c = mController;
    FileListWalk::RunState state;
    state.cancelled = c.mIsBackupCancel || c.mAccountUnderMaintananceErrFlag;
    state.running = c.mIsRunning && c.mIsBackupRunning;
    state.retriesExhausted = c.mRun.mRetryCountEngine1 > kRetriesBeforeGivingUp &&
                             c.mRun.mRetryCountEngine2 > kRetriesBeforeGivingUp;
    state.quotaStopArmed = c.bNoBackup2GBLimit;
    state.quotaExceeded = c.isQuotaExceededforUser(c.gNorvaneUserName);
    return state;
}

bool DaemonRunHost::excludes(const QString& path) {
    const RunExclusions& rules = mController.mExclusions;
    return rules.shouldExcludeUserFile(path) || rules.shouldExcludeHiddenFile(path) ||
           rules.shouldExcludeDefaultFile(path);
}

bool DaemonRunHost::excludesFolderItself(const QString& path) {
    return mController.mExclusions.shouldExcludeUserFile(path);
}

// Unlistable paths, links, pipes and sockets are named in the session log with their counts, and
// the run's report counts them as left out; the walk fills the lists on its thread, so under mLock.
void DaemonRunHost::leftOut(const QString& path, LeftOut why) {
    NorvaneDaemonController& c = mController;
    if (why == LeftOut::Excluded)
        return;
    std::lock_guard<std::mutex> guard(c.mLock);
    if (why == LeftOut::UnreadableFolder)
        c.mPermissionDeniedFoldersArr.append(path);
    else if (why == LeftOut::UnlistablePath)
        c.mSkippedFiles.append(path);
    else if (why == LeftOut::SpecialFile)
        c.mSkippedSpecialFiles.append(path);
    else
        c.mSkippedLinks.append(path);
}

void DaemonRunHost::listHandedOver(int, int fileCount) {
    mController.mRun.mTotalFileCount = fileCount;
    publishWalkState();
}

// A run that ended meanwhile (a list it could not write stops it) starts no engine.
void DaemonRunHost::startFirstList(int engine, const QString& listPath) {
    if (!mController.mIsRunning || mController.isStoppingForTermination())
        return;
    if (engine == 1)
        mController.fireBackupProcessForEnginge1WithFile(listPath);
    else
        mController.fireBackupProcessForEnginge2WithFile(listPath);
}

// The files of the list count among those the run did not back up (they were listed but never
// transferred); the session log says why.
void DaemonRunHost::listNotWritten(int files) {
    if (mController.isStoppingForTermination())
        return;
    TSLogger::writeSessionLog(
        QString("Unable to back up %1 files. Reason: the list of files to transfer could not be written.")
            .arg(files),
        mController.mSessionFilePath);
}

void DaemonRunHost::walkEnded(FileListWalk::Outcome outcome, int fileCount, int listsWritten) {
    mWalkStateRefresh.stop();
    if (!mController.isStoppingForTermination())
        mController.finishFileListWriting(outcome, fileCount, listsWritten);
    trace("Exit of writeBackupsetObjectsToFile  ");
}

// The run's own counts of an engine's first start, and the account values every start has. Every
// list was counted when it was taken, and a retry runs the same list again.
EngineStart DaemonRunHost::prepareEngineStart(int engine, EngineStart::Way way) {
    NorvaneDaemonController& c = mController;
    if (way == EngineStart::Way::FirstStart)
        c.mIntermediateSize = c.mIndividualFileSize = 0;
    return c.engineStartFor(engine, way, proxySettings(c).proxyArgument());
}

QString DaemonRunHost::enginePassword() const {
    return mController.gPasswordString;
}

QProcessEnvironment DaemonRunHost::engineProxyEnvironment() const {
    return proxySettings(mController).proxyPasswordEnvironment();
}

void DaemonRunHost::engineStarted(NorvaneProcessLib*) {
    mController.recordTransferProcesses();
    publishWalkState();
}

void DaemonRunHost::engineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib* engine) {
    mController.showEngineOutput(chunk, engine);
}

void DaemonRunHost::engineErrorText(const QString& text, NorvaneProcessLib* engine) {
    mController.getError(text, engine);
    publishWalkState();
}

void DaemonRunHost::engineEnded(NorvaneProcessLib* engine) {
    mController.processFinishedOfEngine(engine);
    publishWalkState();
}

void DaemonRunHost::flushEngineRecords(NorvaneProcessLib* engine) {
    mController.insertRecordForEngine(std::nullopt, engine, true);
}

void DaemonRunHost::requestFileListUpdate(const QString& code) {
    mController.notifyDaemonWithOpCode(code);
}
