#include "InteractiveRunHost.h"

#include "BackupDataSizeRun.h"
#include "BackupSet.h"
#include "BandwidthThrottle.h"
#include "CompletedFileRecorder.h"
#include "EngineErrorText.h"
#include "EngineOutputChunk.h"
#include "LoginController.h"
#include "MultipleMacState.h"
#include "NorvaneProcessLib.h"
#include "NorvaneforMacController.h"
#include "PrivateFolder.h"
#include "ProxyController.h"
#include "RunCleanup.h"
#include "RunEnginePair.h"
#include "TSLogger.h"
#include "TransferProcessRecord.h"

#include <QSet>

namespace {

using Controller = NorvaneforMacController;

} // namespace

// The engines end with their run; what they leave must not outlive it in the record.
InteractiveRunHost::~InteractiveRunHost() {
    mRestoreJob.reset();
    mRun.reset();
    recordEngines();
}

// A run is made for one account kind and holds its engines for its own lifetime, so that nothing
// of an earlier run (counts, engines, lists handed over) reaches the next one.
void InteractiveRunHost::start(const QStringList& paths) {
    makeRun();
    // Running from the start, not from the walk's first step: an end taken before the walk begins
    // must find the flag set, or the walk would set it again after the end and leave it so.
    mController.mFlags.backupRunning = true;
    emit mController.enablePreferencesSnapshotItemChanged();
    // The run's figures are measured against the set's size, from the start the controller took.
    mRun->setRunTotals(mController.mRun.mTotalSize, mController.mRun.scheduleStartTime);
    // The run's full transfers add to the used quota the start took, so that the in-run quota
    // checks see what this run has sent.
    mOutput.mUsedQuota = mController.mRun.mUsedQuotaSize;
    mRun->start(paths);
    // A run that stopped before its walk began never walks: it ends here.
    if (mRun->isWalkComplete() && !mRun->isWalking())
        mRun->end(TwoEngineRun::Result::Outcome::Cancelled);
}

void InteractiveRunHost::makeRun() {
    mRestoreJob.reset();
    mRun.reset();
    ++mGeneration;
    mQuotaExceeded = false;
    resetRunState();
    mRun = std::make_unique<TwoEngineRun>(mProfile, mController.runEngineKind(), *this, mState, mOutput);
    QObject::connect(mRun.get(), &TwoEngineRun::finished, mRun.get(),
                     [this](const TwoEngineRun::Result& result) { runFinished(result); });
}

// The key file is written before the first enumeration, which reads the same key, and lives
// until the run's end, whichever way it ends; a key that cannot be written lists nothing.
void InteractiveRunHost::startRestore(const RestoreJob::Setup& setup, const QStringList& restoreSet,
                                      const QStringList& chosenSet, const TwoEngineRun::Restore& restore) {
    makeRun();
    mController.mFlags.restoreRunning = true;
    emit mController.enablePreferencesSnapshotItemChanged();
    mRestoreJob = std::make_unique<RestoreJob>(setup, *mRun);
    const bool targetHolds = watchTarget(restore);
    mRun->beginRestore(heldIn(restore), chosenSet);
    const QString folder = mController.pathForApplicationFile(Controller::kInteractiveBackupFolderPath);
    mKeyFile = usesPrivateKey() ? mController.interactiveKeyFile() : ClearKeyFile();
    if (!targetHolds)
        mRestoreJob->abandon(restoreSet, "Unable to perform the Restore operation, Reason : " +
                                             targetLostReason(restore.target) + '.');
    else if (!PrivateFolder::ensure(folder) || (usesPrivateKey() && mKeyFile.isNull()))
        mRestoreJob->abandon(restoreSet,
                             QStringLiteral("Unable to perform the Restore operation, Reason : the "
                                            "run's folder or key file could not be written."));
    else
        mRestoreJob->start(restoreSet);
}

// The key file lives from here to the run's end, as for any restore; without it nothing is
// restored, and the version counts as not restored.
void InteractiveRunHost::startVersionRestore(const QString& listPath, const QString& versionName,
                                             const TwoEngineRun::Restore& restore) {
    makeRun();
    mController.mFlags.restoreRunning = true;
    emit mController.enablePreferencesSnapshotItemChanged();
    const bool targetHolds = watchTarget(restore);
    mRun->beginRestore(heldIn(restore), {versionName});
    mKeyFile = usesPrivateKey() ? mController.interactiveKeyFile() : ClearKeyFile();
    if (!targetHolds || (usesPrivateKey() && mKeyFile.isNull())) {
        logRunLine(QString("Unable to restore %1. Reason : %2.")
                       .arg(versionName, targetHolds ? QStringLiteral("the key file could not be written")
                                                     : targetLostReason(restore.target)));
        ++mController.mRun.mFailureCount;
        mRun->listingDone(0);
        return;
    }
    mRun->handOverList(listPath, 1, 1);
    mRun->listingDone(1);
}

// The run first: a listing that ends on the cancel must find the run cancelled, or a run with
// nothing left to do would end as completed.
void InteractiveRunHost::cancel() {
    if (mRun)
        mRun->cancel();
    if (mRestoreJob)
        mRestoreJob->cancel();
}

// Nothing of an earlier run's counts, retries, end guards or kept texts reaches the next one.
void InteractiveRunHost::resetRunState() {
    mState.clearCounts();
    mState.clearRetries();
    mState.mBackupsetFileCount = 0;
    mState.mBackupsetCountOnTheFly = -1;
    mState.mFilesEnumerationDone = false;
    mState.mFilesEnumerationComplete = false;
    mState.mISFileExcluded = false;
    mOutput = RunOutputState();
    mEnds.beginRun();
}

void InteractiveRunHost::stopEngines() {
    if (!mRun)
        return;
    for (const int number : {1, 2})
        mRun->engine(number)->stopProcess();
}

QString InteractiveRunHost::runFilePath(const QString& key) const {
    return mController.runFilePath(key);
}

void InteractiveRunHost::logRunLine(const QString& line) {
    mController.logRunLine(line);
}

void InteractiveRunHost::stopRun() {
    mController.stopRun();
    cancel();
}

void InteractiveRunHost::traceRunLine(const QString& line) {
    TSLogger::logInteractiveTrace(line);
}

QString InteractiveRunHost::runAccountName() const {
    return mController.currentNorvaneUserName();
}

int InteractiveRunHost::throttleShare() const {
    return mController.mThrottle->shareInForce();
}

// The controls a pause left unread are read again.
void InteractiveRunHost::liftPause() {
    mController.mThrottle->liftPause();
    mController.mThrottle->updateBandwidthThrottleInfo();
    mController.renderThrottle();
}

// The run's folder and, for an Orka account with a key of its own, the key file the engines read;
// a run whose key cannot be written lists nothing, as its engines could send nothing.
std::optional<QStringList> InteractiveRunHost::beginWalk(const QStringList& backupSet) {
    mController.mRun.mSkippedFiles.clear();
    mController.mRun.mPermissionDeniedFoldersArr.clear();
    mController.mRun.mSkippedLinks.clear();
    mController.mRun.mSkippedSpecialFiles.clear();
    traceRunLine(QStringLiteral("Start of writeBackupsetObjectsToFile"));
    const QString folder = mController.pathForApplicationFile(Controller::kInteractiveBackupFolderPath);
    if (!PrivateFolder::ensure(folder)) {
        logRunLine(
            QString("Unable to perform the Backup operation, Reason : the folder %1 could not be made.")
                .arg(folder));
        return std::nullopt;
    }
    mKeyFile = usesPrivateKey() ? mController.interactiveKeyFile() : ClearKeyFile();
    if (usesPrivateKey() && mKeyFile.isNull()) {
        logRunLine(QStringLiteral(
            "Unable to perform the Backup operation, Reason : the private key could not be written."));
        return std::nullopt;
    }
    mController.backupSet().loadExclusions();
    mExclusions = mController.backupSet().exclusions();
    if (mExclusions.hasRootStarInExcludeList())
        return QStringList();
    // A path selected twice is walked once.
    QStringList entries;
    QSet<QString> taken;
    for (const QString& path : backupSet)
        if (!taken.contains(path)) {
            taken.insert(path);
            entries << path;
        }
    return entries;
}

// Called on the walk's thread: a cancel reaches the walk through the run itself, the quota
// through the flag the main thread keeps; the application stops the walk as soon as the quota is
// used up.
FileListWalk::RunState InteractiveRunHost::walkState(bool withQuota) {
    FileListWalk::RunState state;
    state.quotaStopArmed = true;
    state.quotaExceeded = withQuota && mQuotaExceeded;
    return state;
}

bool InteractiveRunHost::excludes(const QString& path) {
    return mExclusions.isLeftOutOfRuns(path);
}

bool InteractiveRunHost::excludesFolderItself(const QString& path) {
    return mExclusions.shouldExcludeUserFile(path);
}

// Called on the walk's thread: the run's state is the main thread's, which hears of each path in
// the order the walk met them, before the walk's end. A path the walk of an earlier run told of after that
// run was replaced goes nowhere.
void InteractiveRunHost::leftOut(const QString& path, LeftOut why) {
    const int generation = mGeneration;
    QMetaObject::invokeMethod(&mController, [this, generation, path, why] {
        if (generation != mGeneration)
            return;
        InteractiveRunState& run = mController.mRun;
        if (why == LeftOut::Excluded)
            run.mISFileExcluded = true;
        else if (why == LeftOut::UnreadableFolder)
            run.mPermissionDeniedFoldersArr << path;
        else if (why == LeftOut::UnlistablePath)
            run.mSkippedFiles << path;
        else if (why == LeftOut::SpecialFile)
            run.mSkippedSpecialFiles << path;
        else
            run.mSkippedLinks << path;
    });
}

// The run counts the lists and files itself (TwoEngineRun::listsWritten, filesListed).
void InteractiveRunHost::listHandedOver(int, int) {}

// A classic backup's first start waits for no quota: a quota used up by now starts no engine, and
// the walk stops at its next look. The engine's end is told all the same, so that the run's end
// logic takes the quota's end; without it no end would ever come. A restore takes nothing of
// the quota.
void InteractiveRunHost::startFirstList(int engine, const QString& listPath) {
    mQuotaExceeded = mController.isQuotaExceeded();
    if (mQuotaExceeded && !mController.session().mIsOrkaUser && !mRun->isRestore()) {
        traceRunLine(QString("Engine %1 is not started: the quota is used up").arg(engine));
        mRun->reportNotStarted(mRun->engine(engine));
        return;
    }
    if (!mController.mRun.mIsSSL)
        return launchFirstList(engine, listPath);
    // Through the tunnel, the engine starts once the tunnel has started; a run left meanwhile
    // starts nothing.
    TwoEngineRun* run = mRun.get();
    mController.loginControllerObject().whenStunnelStarted(&mController, [this, run, engine, listPath] {
        if (mRun.get() == run)
            launchFirstList(engine, listPath);
    });
}

// A classic backup of an account with a quota to keep sends only what the free quota holds: the
// tool's size run says what the list would send, and a list too large is trimmed before the
// engine starts on it.
void InteractiveRunHost::launchFirstList(int engine, const QString& listPath) {
    if (!restoreTargetHolds())
        return;
    traceRunLine(QString("Start of fireBackupProcessForEnginge%1WithFile").arg(engine));
    if (mRun->isRestore() || !mController.hasQuotaToKeep())
        mRun->startEngineOnList(engine, listPath, EngineStart::Way::FirstStart);
    else if (mRun->takeList(engine, listPath))
        measureListForQuota(engine, EngineStart::Way::FirstStart);
    traceRunLine(QString("Exit of fireBackupProcessForEnginge%1WithFile").arg(engine));
}

// The size run is the run's: it ends with it. The engine took its list before it was measured, in
// the order the lists were written, so that the other engine, ending meanwhile, is given the list
// after it; the run waits for the engine's start (TwoEngineRun::isLaunchAwaited()). A run
// cancelled or ended meanwhile starts no engine, and the engine's end is told as for a start that
// failed; so is a later list's that could not be started.
void InteractiveRunHost::measureListForQuota(int engine, EngineStart::Way way) {
    const AccountSession& session = mController.session();
    BackupDataSizeRun::Request request;
    request.engine = engine;
    request.tool = session.mTessaryExecutorPath;
    request.user = mController.currentTessaryUserName();
    request.server = session.gServerName;
    request.tunnel = mController.mRun.mIsSSL;
    if (request.tunnel)
        request.tunnelPort = mController.loginControllerObject().stunnelPort();
    if (mController.mRun.mIsMultipleMacBackup)
        request.computerFolder = mController.mRun.mFolderNameForMultiplePCBackup;
    request.password = mController.currentTessaryUserPassword();
    TwoEngineRun* run = mRun.get();
    auto* sizeRun = new BackupDataSizeRun(*this, mProfile, run);
    QObject::connect(sizeRun, &BackupDataSizeRun::finished, run, [this, run, sizeRun, engine, way](bool) {
        sizeRun->deleteLater();
        if (run->isStopped())
            return run->reportNotStarted(run->engine(engine));
        run->listFiles().checkforBackupQuotaLimitForEngine(engine, &mController.mRun.mTotalAvailableQuota,
                                                           &mOutput.bNoBackup2GBLimit);
        // A first start that fails reports its end itself.
        if (!run->launchEngine(engine, way) && way == EngineStart::Way::LoadSharing)
            run->reportNotStarted(run->engine(engine));
    });
    sizeRun->start(request);
}

// The run knows by itself when no list is left.
void InteractiveRunHost::enumerationDone() {}

void InteractiveRunHost::listNotWritten(int files) {
    logRunLine(
        QString("Unable to back up %1 files. Reason: the list of files to transfer could not be written.")
            .arg(files));
}

// The disk that holds the run's lists is full: the run stops, and ends as a failure that names it.
void InteractiveRunHost::walkEnded(FileListWalk::Outcome outcome, int, int) {
    traceRunLine(QStringLiteral("Exit of writeBackupsetObjectsToFile"));
    if (outcome == FileListWalk::Outcome::DiskFull)
        mEnds.endRunForFailedStart(FileListWalk::diskFullReason(runFilePath(mProfile.files.listTemplate)));
}

// The account's values as the login left them: the tool of its kind, the tunnel on the
// application's port, the application's own cancel file and, for Orka, its temporary folder and
// the engine's own throttle file.
EngineStart InteractiveRunHost::prepareEngineStart(int engine, EngineStart::Way) {
    const AccountSession& session = mController.session();
    const InteractiveRunState& run = mController.mRun;
    EngineStart start;
    start.tool = session.mTessaryExecutorPath;
    start.user = mController.currentTessaryUserName();
    start.server = session.gServerName;
    start.tunnel = run.mIsSSL;
    if (run.mIsSSL)
        start.tunnelPort = mController.loginControllerObject().stunnelPort();
    start.cancelFile = mController.pathForApplicationFile(Controller::kRSyncCancelFilePath);
    start.tempFolder = mController.pathForApplicationFile(Controller::kUserFolder);
    const QStringList bandwidth = mController.orkaBandwidthArguments();
    if (bandwidth.size() == 2)
        start.bandwidthOption = bandwidth.at(engine == 1 ? 0 : 1);
    start.proxyOption = ProxyController::initWithProxyDetailsFilePath(
                            mController.pathForApplicationFile(Controller::kProxySetting))
                            .proxyArgument();
    if (usesPrivateKey())
        start.privateKeyFile = mKeyFile.path();
    start.orkaPortOption = QStringLiteral("--port=443");
    if (run.mIsMultipleMacBackup) {
        start.multipleComputerSwitch = MultipleMacState::kOn;
        start.computerFolder = run.mFolderNameForMultiplePCBackup;
    }
    return start;
}

QString InteractiveRunHost::enginePassword() const {
    return mController.currentTessaryUserPassword();
}

QProcessEnvironment InteractiveRunHost::engineProxyEnvironment() const {
    return ProxyController::initWithProxyDetailsFilePath(
               mController.pathForApplicationFile(Controller::kProxySetting))
        .proxyPasswordEnvironment();
}

void InteractiveRunHost::engineStarted(NorvaneProcessLib* engine) {
    mEnds.noteAttemptStart(mRun->engineNumber(engine));
    recordEngines();
}

void InteractiveRunHost::engineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib* engine) {
    const int number = mRun->engineNumber(engine);
    recordCompletedFiles(chunk, number);
    // What the run has sent counts against the quota at once, for the in-run quota stops.
    mController.mRun.mUsedQuotaSize = mOutput.mUsedQuota;
    mController.feedRunProgress(chunk, number);
    if (!mRun->isRestore())
        mThumbnails.collect(chunk);
}

// Each file the run took as complete is named in the run's logs, and a backed-up one recorded in
// the engine's journal for the daemon's merge; the previews take theirs from the chunk. After the
// run's end its journal is closed: a late line records nothing.
void InteractiveRunHost::recordCompletedFiles(const EngineOutputChunk& chunk, int engine) {
    if (mController.mRun.ended || (engine != 1 && engine != 2))
        return;
    CompletedFileRecorder::Sinks sinks;
    sinks.sessionLine = [this](const QString& line) { mController.logRunLine(line); };
    sinks.journal = [this, engine](const QVariantMap& record) {
        mController.insertRecordForEngine(record, engine, false);
    };
    const CompletedFileRecorder recorder(std::move(sinks));
    for (const EngineOutputChunk::Line& line : chunk.lines)
        recorder.take(line, mRun->isRestore());
}

// Classified by the application's column of the account's error table: it may ask the engine's
// retry at its end, or stop the run now. A disconnected application reads none.
void InteractiveRunHost::engineErrorText(const QString& text, NorvaneProcessLib* engine) {
    if (mController.mFlags.applicationDisconnected)
        return;
    EngineErrorText(mErrors).fromOutput(text, engine);
}

// A restore whose folder is lost stops before the decisions could hand an engine its next list.
void InteractiveRunHost::engineEnded(NorvaneProcessLib* engine) {
    restoreTargetHolds();
    recordEngines();
    mQuotaExceeded = mController.isQuotaExceeded();
    mEnds.processFinishedOfEngine(engine);
}

void InteractiveRunHost::flushEngineRecords(NorvaneProcessLib* engine) {
    mController.insertRecordForEngine(std::nullopt, mRun->engineNumber(engine), true);
}

void InteractiveRunHost::requestFileListUpdate(const QString& code) {
    mController.notifyDaemonWithOpCode(code);
}

bool InteractiveRunHost::usesPrivateKey() const {
    return mController.session().mIsOrkaUser && !mController.session().isDefaultKeySet;
}

// The tools of this program that run now, so that a start after a crash stops what the crashed
// run left running, and nothing else.
void InteractiveRunHost::recordEngines() {
    const QString path = mController.transferProcessesPath();
    if (!path.isEmpty())
        RunCleanup(RunEnginePair(mRun), mState, mOutput, mProfile)
            .recordTransferProcesses(TransferProcessRecord(path));
}

// The key file is the run's: it never outlives it, whichever way the run ended.
void InteractiveRunHost::runFinished(const TwoEngineRun::Result& result) {
    mEnds.reportErrors();
    mTargetWatch.stop();
    mKeyFile.remove();
    recordEngines();
    if (mRun->isRestore())
        mController.endRestoreRun(result);
    else
        mController.endInteractiveRun(result);
    emit mController.enablePreferencesSnapshotItemChanged();
}

bool InteractiveRunHost::watchTarget(const TwoEngineRun::Restore& restore) {
    mRestoreTarget = restore.target;
    if (!mTargetWatch.watch(restore.target, [this] { restoreTargetLost(); }))
        return false;
    mController.mRun.restoreFolder = mTargetWatch.folder();
    return true;
}

// The engines enter the folder the watch holds open, never its path.
TwoEngineRun::Restore InteractiveRunHost::heldIn(const TwoEngineRun::Restore& restore) const {
    TwoEngineRun::Restore held = restore;
    held.folder = mTargetWatch.folder();
    return held;
}

bool InteractiveRunHost::restoreTargetHolds() {
    if (!mRun || !mRun->isRestore())
        return true;
    mTargetWatch.check();
    return mTargetWatch.holds();
}

// The engines already writing keep to the folder they entered at their start; they are stopped
// all the same, since the user moved the folder away from where he asked the files to go.
void InteractiveRunHost::restoreTargetLost() {
    if (!mRun || !mRun->isRestore() || mController.mRun.ended)
        return;
    const QString reason = targetLostReason(mRestoreTarget);
    traceRunLine("The restore is stopped: " + reason);
    logRunLine("Unable to continue restore operation. Reason: " + reason + '.');
    mErrors.stopRunFor(reason);
}

QString InteractiveRunHost::targetLostReason(const QString& target) {
    return QString("the folder %1 chosen for the restore was moved, removed or replaced by another")
        .arg(target);
}
