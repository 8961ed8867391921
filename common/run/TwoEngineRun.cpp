#include "TwoEngineRun.h"

#include "EngineKind.h"
#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "RunHost.h"
#include "ThrottleFiles.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// The wrapper reports a start that failed about a second later; a start that never happened is
// reported the same way, so that the program's engine-end logic goes on.
constexpr int kFinishedNoticeDelayMs = 1000;

} // namespace

// The walk's view of the run, on the walk's thread: what it learns goes to the owner's thread by
// queued calls (directly when the walk runs there), the rules and state come from the host.
class TwoEngineRun::WalkDelegate : public FileListWalk::Delegate {
public:
    explicit WalkDelegate(TwoEngineRun& run) : mRun(run) {}

    FileListWalk::RunState runState(bool withQuota) override {
        if (mRun.mCancelled) {
            FileListWalk::RunState state;
            state.cancelled = true;
            return state;
        }
        return mRun.mHost.walkState(withQuota);
    }
    bool excludes(const QString& path) override { return mRun.mHost.excludes(path); }
    bool excludesFolderItself(const QString& path) override { return mRun.mHost.excludesFolderItself(path); }
    void excluded(const QString& path) override {
        mRun.mState.mISFileExcluded = true;
        mRun.mHost.leftOut(path, RunHost::LeftOut::Excluded);
    }
    void unreadableFolder(const QString& path) override {
        mRun.mHost.leftOut(path, RunHost::LeftOut::UnreadableFolder);
    }
    void unlistablePath(const QString& path) override {
        mRun.mHost.leftOut(path, RunHost::LeftOut::UnlistablePath);
    }
    void linkLeftOut(const QString& path) override { mRun.mHost.leftOut(path, RunHost::LeftOut::Link); }
    void specialFileLeftOut(const QString& path) override {
        mRun.mHost.leftOut(path, RunHost::LeftOut::SpecialFile);
    }
    void enumerationDone() override {
        TwoEngineRun* run = &mRun;
        QMetaObject::invokeMethod(run, [run] {
            run->mState.mFilesEnumerationDone = true;
            run->mHost.enumerationDone();
        });
    }
    void listWritten(const QString& path, int engine, bool firstOfEngine, int fileCount, bool) override {
        TwoEngineRun* run = &mRun;
        QMetaObject::invokeMethod(run, [run, path, engine, firstOfEngine, fileCount] {
            run->listWritten(path, engine, firstOfEngine, fileCount);
        });
    }
    void listNotWritten(int files) override {
        RunHost* host = &mRun.mHost;
        QMetaObject::invokeMethod(&mRun, [host, files] { host->listNotWritten(files); });
    }

private:
    TwoEngineRun& mRun;
};

TwoEngineRun::TwoEngineRun(RunProfile profile, const EngineKind& kind, RunHost& host, QObject* parent)
    : QObject(parent), mProfile(std::move(profile)), mKind(kind), mHost(host),
      mOwnState(std::make_unique<RunState>()), mOwnOutputState(std::make_unique<RunOutputState>()),
      mState(*mOwnState), mOutputState(*mOwnOutputState),
      mOutput(*this, host, mProfile, mState, mOutputState), mListFiles(host, mProfile) {
    makeEngines();
}

TwoEngineRun::TwoEngineRun(RunProfile profile, const EngineKind& kind, RunHost& host, RunState& state,
                           RunOutputState& output, QObject* parent)
    : QObject(parent), mProfile(std::move(profile)), mKind(kind), mHost(host), mState(state),
      mOutputState(output), mOutput(*this, host, mProfile, mState, mOutputState), mListFiles(host, mProfile) {
    makeEngines();
}

void TwoEngineRun::makeEngines() {
    NorvaneProcessLibController* owner = this;
    mEngines[0] = std::make_unique<NorvaneProcessLib>(owner);
    mEngines[1] = std::make_unique<NorvaneProcessLib>(owner);
}

// The walk stops at its next look at the run's state; the engines are the run's, so they end
// with it (each wrapper kills its own child).
TwoEngineRun::~TwoEngineRun() {
    mCancelled = true;
    if (!mWalkThread)
        return;
    // A walk that never began is not begun for a run that no longer exists.
    if (!mWalkThread->isRunning() && !mWalkThread->isFinished()) {
        delete mWalkThread;
        return;
    }
    mWalkThread->wait();
}

bool TwoEngineRun::isWalking() const {
    return mWalkThread && !mWalkThread->isFinished();
}

// The host's preparations, then the session lines that open the run's record; none when the
// run ended before its file list was begun.
std::optional<QStringList> TwoEngineRun::beginWalk(const QStringList& backupSet) {
    mState.mFilesEnumerationComplete = false;
    const std::optional<QStringList> entries = mHost.beginWalk(backupSet);
    if (!entries) {
        mWalkComplete = true;
        mState.mFilesEnumerationComplete = true;
        return std::nullopt;
    }
    mState.mBackupsetFileCount = 0;
    mState.mFilesEnumerationDone = false;
    const RunProfile::Texts& texts = mProfile.texts;
    if (!texts.loggedOnLine.isEmpty())
        mHost.logRunLine(texts.loggedOnLine.arg(mHost.runAccountName()));
    // Every session line ends with its own line feed; a second one would leave a blank line.
    mHost.logRunLine(texts.contentsLine + backupSet.join("; "));
    OnlineLogController::SharedOnlineLogController().SetSessionPath(mHost.runFilePath("RootUserFolder") +
                                                                    "/" + mProfile.sessionUploadFolder);
    return entries;
}

// A run starts unpaused, whatever an earlier run left: one cancelled, cut off or ended with its
// program while paused left "-1" in the throttle file, which would hold every transfer of this
// run. The rate in force is written, not one an earlier pause kept.
void TwoEngineRun::startUnpaused() {
    mHost.liftPause();
    const RunProfile::ThrottleFile& throttle = mKind.throttleFile(mProfile);
    const ThrottleFiles files(mHost.runFilePath(throttle.key));
    const QString rate = throttle.rateText(mHost.throttleShare());
    if (!files.holds(rate))
        files.write(rate);
}

void TwoEngineRun::start(const QStringList& backupSet) {
    startUnpaused();
    const std::optional<QStringList> entries = beginWalk(backupSet);
    if (!entries)
        return;
    QThread* walker = QThread::create([this, entries = *entries] { walkEntries(entries); });
    connect(walker, &QThread::finished, walker, &QObject::deleteLater);
    mWalkThread = walker;
    // The walk reads the state the owner publishes and never waits for it: it begins once the
    // owner is back in its event loop, so that what the owner did after start() (a stop
    // included) is what the walk reads first.
    QTimer::singleShot(0, this, [walker] { walker->start(); });
}

void TwoEngineRun::walkHere(const QStringList& backupSet) {
    if (const std::optional<QStringList> entries = beginWalk(backupSet))
        walkEntries(*entries);
}

void TwoEngineRun::beginRestore(const Restore& restore, const QStringList& restoreSet) {
    mRestore = restore;
    mState.mFilesEnumerationComplete = false;
    mState.mBackupsetFileCount = 0;
    mState.mFilesEnumerationDone = false;
    const RunProfile::Texts& texts = mProfile.texts;
    if (!texts.loggedOnLine.isEmpty())
        mHost.logRunLine(texts.loggedOnLine.arg(mHost.runAccountName()));
    mHost.logRunLine(texts.restoreContentsLine + restoreSet.join("; "));
    OnlineLogController::SharedOnlineLogController().SetSessionPath(mHost.runFilePath("RootUserFolder") +
                                                                    "/" + mProfile.sessionUploadFolder);
}

void TwoEngineRun::handOverList(const QString& path, int preferredEngine, int fileCount) {
    mRestoreListNames.insert(path, fileCount);
    const int other = preferredEngine == 1 ? 2 : 1;
    int engine = 0;
    if (!mEngineTaken[preferredEngine - 1])
        engine = preferredEngine;
    else if (!mEngineTaken[other - 1])
        engine = other;
    if (engine != 0)
        mEngineTaken[engine - 1] = true;
    listWritten(path, engine == 0 ? preferredEngine : engine, engine != 0, fileCount);
    if (engine != 0)
        return;
    // Both engines may have ended before this list came: an idle one takes it now, as it would
    // have at its end. One whose child is gone but whose end is not told yet takes it at that
    // end: started now, that end would be taken for the new child's, and the engine, still
    // running, would be handed the list after this one and ignore its start.
    for (const int number : {preferredEngine, other})
        if (isEngineIdle(number)) {
            afterEngineEnd(this->engine(number));
            return;
        }
}

bool TwoEngineRun::isEngineIdle(int number) const {
    return !engine(number)->isRunning() && !mEndPending[number - 1];
}

void TwoEngineRun::listingDone(int fileCount) {
    mState.mFilesEnumerationDone = true;
    walkDone(mCancelled ? FileListWalk::Outcome::CancelledInFolder : FileListWalk::Outcome::Completed,
             fileCount, mListsWritten);
}

void TwoEngineRun::walkEntries(const QStringList& entries) {
    WalkDelegate delegate(*this);
    FileListWalk walk(delegate, mHost.runFilePath(mProfile.files.listTemplate));
    const FileListWalk::Outcome outcome = walk.walk(entries);
    const int files = walk.fileCount();
    const int lists = walk.listsWritten();
    QMetaObject::invokeMethod(this, [this, outcome, files, lists] { walkDone(outcome, files, lists); });
}

void TwoEngineRun::listWritten(const QString& path, int engine, bool firstOfEngine, int fileCount) {
    ++mListsWritten;
    ++mState.mBackupsetFileCount;
    mFilesListed = fileCount;
    mHost.listHandedOver(engine, fileCount);
    // A run that ended meanwhile (a list it could not write stops it) starts no engine, nor does
    // one whose tool could not be started.
    if (firstOfEngine && !mCancelled && !mEnded && !mState.mEngineStartFailed)
        mHost.startFirstList(engine, path);
}

void TwoEngineRun::walkDone(FileListWalk::Outcome outcome, int fileCount, int listsWritten) {
    mFilesListed = fileCount;
    mWalkComplete = true;
    traceOutcome(outcome);
    mHost.walkEnded(outcome, fileCount, listsWritten);
    mState.mFilesEnumerationComplete = true;
    endIfIdle();
}

void TwoEngineRun::traceOutcome(FileListWalk::Outcome outcome) {
    const RunProfile::Texts& texts = mProfile.texts;
    QString line;
    if (outcome == FileListWalk::Outcome::CancelledAtEntry)
        line = texts.cancelAtEntryTrace;
    else if (outcome == FileListWalk::Outcome::CancelledInFolder)
        line = texts.cancelInFolderTrace;
    else if (outcome == FileListWalk::Outcome::QuotaStop)
        line = texts.quotaStopTrace;
    else if (outcome == FileListWalk::Outcome::Completed && mListsWritten == 0)
        line = texts.nothingListedTrace;
    if (!line.isEmpty())
        mHost.traceRunLine(line);
}

bool TwoEngineRun::startEngineOnList(int number, const QString& listPath, EngineStart::Way way) {
    return takeList(number, listPath) && launchEngine(number, way);
}

bool TwoEngineRun::takeList(int number, const QString& listPath) {
    if (mRestore) {
        if (!QFileInfo::exists(listPath))
            restoreListMissing(listPath);
        const std::optional<QString> folder =
            mListFiles.setRestoreSourceFileContents(listPath, number, mKind.restoresFromRoot());
        if (!folder)
            return false;
        mRestoreFolder[number - 1] = *folder;
    } else if (!mListFiles.setSourceFileContents(listPath, number)) {
        return false;
    }
    ++mListsStarted;
    mLaunchAwaited[number - 1] = true;
    return true;
}

// Its names were not restored, which the run's result says.
void TwoEngineRun::restoreListMissing(const QString& listPath) {
    const int names = mRestoreListNames.value(listPath);
    mNamesNotRestored += names;
    mHost.traceRunLine("The restore list is missing: " + listPath);
    mHost.logRunLine(
        QString("Unable to restore %1 files. Reason: the list of files to restore is missing.").arg(names));
}

void TwoEngineRun::setRunTotals(quint64 totalSize, const QDateTime& startedAt) {
    mOutputState.mTotalSize = totalSize;
    mOutputState.mElapsedTimerStartDate = startedAt.toUTC();
}

void TwoEngineRun::rollOverSessionCounters(NorvaneProcessLib* process) {
    process->setCumulativeSizeTillPrevSession(process->cumulativeSizeTillPrevSession() +
                                              process->cumulativeSizeForSession());
    process->SetCumulativeIncrimaentalSkipSizeTillPrevSession(
        process->cumulativeIncrimaentalSkipSizeTillPrevSession() + process->cumalativeIncrimaentalSkipSize());
    process->setCumulativeSizeForSession(0);
    process->setCumalativeIncrimaentalSkipSize(0);
}

bool TwoEngineRun::launchEngine(int number, EngineStart::Way way) {
    NorvaneProcessLib* process = engine(number);
    if (!process)
        return false;
    mLaunchAwaited[number - 1] = false;
    EngineStart start = mHost.prepareEngineStart(number, way);
    start.way = way;
    start.engine = number;
    start.sourceList = mListFiles.sourcePath(number);
    if (mRestore)
        start.restore =
            EngineStart::Restore{mRestoreFolder[number - 1], QStringLiteral("."), mRestore->fromSearchPanel};
    start.errorLog = mHost.runFilePath(mProfile.files.errorLog[number - 1]);
    // The error log the program reads at the engine's end is this start's alone.
    QFile::remove(start.errorLog);
    const std::optional<QStringList> arguments = commandLineFor(mKind, mProfile, start, mHost);
    if (mRestore && !mRestore->folder) {
        mHost.traceRunLine(QString("Engine %1 is not started: the restore's folder is not held").arg(number));
        if (way == EngineStart::Way::FirstStart)
            reportNotStarted(process);
        return false;
    }
    if (!arguments || !QFileInfo::exists(start.sourceList)) {
        if (arguments)
            mHost.traceRunLine(QString(way == EngineStart::Way::FirstStart
                                           ? "fireBackupProcessForEnginge%1WithFile: %1 source file not exist"
                                           : "ProcessLoadSharingForEngine: %1 source file not exist")
                                   .arg(number));
        // A first start's end is told as the wrapper tells a failed start; the program closes
        // a run whose later list could not be started.
        if (way == EngineStart::Way::FirstStart)
            reportNotStarted(process);
        return false;
    }
    if (way == EngineStart::Way::LoadSharing)
        rollOverSessionCounters(process);
    // What the engine is given is what its source file holds now, after any trim of its list.
    mOutput.engineTookList(number, tessaryExtension::loadStringFromFile(start.sourceList));
    process->setArguments(*arguments);
    process->setStartFolder(mRestore ? mRestore->folder : nullptr);
    process->setEnvironment(mKind.environment(QProcessEnvironment::systemEnvironment(),
                                              mHost.enginePassword(), mHost.engineProxyEnvironment(),
                                              number));
    mEndPending[number - 1] = true;
    process->startProcess();
    mHost.engineStarted(process);
    return true;
}

// A start the profile cannot fill starts no engine: the trace names what was missing, and the
// session says why the backup went no further.
std::optional<QStringList> TwoEngineRun::commandLineFor(const EngineKind& kind, const RunProfile& profile,
                                                        const EngineStart& start, RunHost& host) {
    const EngineKind::CommandLine line = kind.commandLine(profile, start);
    if (line.isComplete())
        return line.arguments;
    const QString refusal = QString("Engine %1 is not started: its command line has no value for %2")
                                .arg(start.engine)
                                .arg(line.missing);
    host.traceRunLine(refusal);
    host.logRunLine(refusal);
    return std::nullopt;
}

void TwoEngineRun::reportNotStarted(NorvaneProcessLib* process) {
    if (const int number = engineNumber(process)) {
        mEndPending[number - 1] = true;
        mLaunchAwaited[number - 1] = false;
    }
    QTimer::singleShot(kFinishedNoticeDelayMs, this, [this, process] { processFinishedOfEngine(process); });
}

void TwoEngineRun::cancel() {
    mCancelled = true;
    mLaunchAwaited[0] = mLaunchAwaited[1] = false;
    for (const std::unique_ptr<NorvaneProcessLib>& engine : mEngines)
        engine->stopProcess();
    endIfIdle();
}

// A restore list that is gone is passed over, its names counted as not restored: the engine goes
// on with the lists after it.
bool TwoEngineRun::takeNextList(int number) {
    for (; mRestore && mListsStarted < mListsWritten; ++mListsStarted) {
        const QString listPath = mListFiles.listPath(mListsStarted);
        if (QFileInfo::exists(listPath))
            break;
        restoreListMissing(listPath);
    }
    return mListsStarted < mListsWritten && takeList(number, mListFiles.listPath(mListsStarted));
}

bool TwoEngineRun::afterEngineEnd(NorvaneProcessLib* process) {
    const int number = engineNumber(process);
    if (number != 0 && !mCancelled && !mEnded && takeNextList(number)) {
        if (launchEngine(number, EngineStart::Way::LoadSharing))
            return true;
        // Its end is told again, and the list after it is tried then.
        reportNotStarted(process);
    }
    endIfIdle();
    return false;
}

// Nothing more can happen: the walk is done, no engine runs or has an end not yet told, no engine
// waits for its retry, and no list waits for an engine.
void TwoEngineRun::endIfIdle() {
    if (!mWalkComplete || isAnyEngineRunning() || isEndAwaited() || isLaunchAwaited())
        return;
    if (mCancelled)
        end(Result::Outcome::Cancelled);
    else if (mListsStarted >= mListsWritten && !isRetryPending())
        end(Result::Outcome::Completed);
}

bool TwoEngineRun::isRetryPending() const {
    return mState.mEngineOneRetryFlag || mState.mEngineTwoRetryFlag;
}

void TwoEngineRun::end(Result::Outcome outcome) {
    if (mEnded)
        return;
    mEnded = true;
    emit finished(Result{outcome, mFilesListed, filesSent(), bytesSent(), mNamesNotRestored});
}

NorvaneProcessLib* TwoEngineRun::engine(int number) const {
    return number == 1 ? mEngines[0].get() : number == 2 ? mEngines[1].get() : nullptr;
}

int TwoEngineRun::engineNumber(const NorvaneProcessLib* process) const {
    if (process && process == mEngines[0].get())
        return 1;
    if (process && process == mEngines[1].get())
        return 2;
    return 0;
}

bool TwoEngineRun::isAnyEngineRunning() const {
    return mEngines[0]->isRunning() || mEngines[1]->isRunning();
}

void TwoEngineRun::updateProgress(const QString& text, NorvaneProcessLib* process) {
    mOutput.parseOutput(text, process);
}

void TwoEngineRun::getError(const QString& text, NorvaneProcessLib* process) {
    mOutput.engineErrorText(text, process);
    mHost.engineErrorText(text, process);
}

// From an engine's end on, the files found in sync so far count as done in the run's figures.
void TwoEngineRun::processFinishedOfEngine(NorvaneProcessLib* process) {
    if (const int number = engineNumber(process))
        mEndPending[number - 1] = false;
    mOutputState.mEngineOnePreviousSizeTemp = Extention::totalSizeValue();
    mHost.engineEnded(process);
}
