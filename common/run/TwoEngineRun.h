#pragma once

#include "EngineStart.h"
#include "FileListWalk.h"
#include "NorvaneProcessLibController.h"
#include "RunListFiles.h"
#include "RunOutput.h"
#include "RunOutputState.h"
#include "RunProfile.h"
#include "RunState.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

class EngineKind;
class FolderIdentity;
class NorvaneProcessLib;
class RunHost;

// One backup run with two transfer engines, as both programs make it: the walk of the backup set
// on a worker thread deals the files into lists of 950, each engine starts on its first list and
// takes the next one at its end, and the run is over when the walk is done, no list waits and no
// engine runs. The engines are the run's own for its lifetime.
//
// The program's profile gives the texts, files and command-line layouts; the engine kind chosen
// once for the run gives the command lines and environment; the host does what the programs do
// in their own way. A job: start() returns at once, cancel() stops it, finished() tells the end.
// The worker reaches the owner's thread by queued calls only; the owner's thread never waits.
class TwoEngineRun : public QObject, private NorvaneProcessLibController {
    Q_OBJECT
public:
    struct Result {
        // Failed: the run could not go on (its tool could not be started, or its engines used up
        // their retries).
        enum class Outcome { Completed, Cancelled, Failed };
        Outcome outcome = Outcome::Completed;
        int filesListed = 0;
        int filesSent = 0;
        quint64 bytesSent = 0;
        // A restore's names whose list was gone when an engine was to take it.
        int namesNotRestored = 0;
    };

    TwoEngineRun(RunProfile profile, const EngineKind& kind, RunHost& host, QObject* parent = nullptr);
    // The run keeps its state in the owner's structs, which the owner's windows and reports read
    // while the run goes on; they outlive the run.
    TwoEngineRun(RunProfile profile, const EngineKind& kind, RunHost& host, RunState& state,
                 RunOutputState& output, QObject* parent = nullptr);
    ~TwoEngineRun() override;

    // Walks the backup set on a worker thread. The run is unpaused and the host's preparations
    // run first, here.
    void start(const QStringList& backupSet);
    // The same walk on the calling thread, which is the owner's: everything it hands over happens
    // before it returns.
    void walkHere(const QStringList& backupSet);
    // A restore: the owner writes the run's numbered lists (listFiles().listPath(), from 0, in
    // order), each with its folder line first, and hands each over as it is written; the engines
    // take the names from the remote folder into the target.
    // The engines start in the target folder, held open, and are given "." for it: a link put in
    // place of its path cannot lead them elsewhere. A restore without it starts no engine.
    struct Restore {
        // The folder as the user chose it.
        QString target;
        bool fromSearchPanel = false;
        std::shared_ptr<const FolderIdentity> folder;
    };
    // Opens the run's record with the restore set; the owner's preparations (its folder, the key
    // file) are done.
    void beginRestore(const Restore& restore, const QStringList& restoreSet);
    // A list the owner wrote: the first engine of the preferred one and then the other that has
    // no list yet starts on it; else it waits for an engine's end.
    void handOverList(const QString& path, int preferredEngine, int fileCount);
    // No more lists come.
    void listingDone(int fileCount);
    bool isRestore() const { return mRestore.has_value(); }

    // Stops the walk and both engines; the run ends once the engines have ended.
    void cancel();
    // The run is over from the run's view: finished() follows once.
    void end(Result::Outcome outcome);
    // The default step after an engine's end: the engine takes the next list, or the run ends
    // when the walk is done and the other engine idle. True when the engine was started again.
    bool afterEngineEnd(NorvaneProcessLib* engine);
    // The next list the walk wrote becomes the engine's (1 or 2); false when none waits or its
    // source file could not be written. A restore list that is gone is passed over.
    bool takeNextList(int engine);

    // Starts the engine (1 or 2) on the list: takeList(), then launchEngine().
    bool startEngineOnList(int engine, const QString& listPath, EngineStart::Way way);
    // The list becomes the engine's source file; false, with the run stopped by its host, when
    // the source file could not be written. Lists are taken in the order they were written, and
    // a list taken counts as handed over from then on, also while its engine waits to be started
    // (for the tunnel, or for the size run of a quota): see isLaunchAwaited().
    bool takeList(int engine, const QString& listPath);
    // Starts the engine on its source file, with the command line the profile and kind make: its
    // first list, or a later list or a retry of the same one (load sharing). False, with the
    // reason traced and logged, when it could not be started; the end of a first start that
    // could not be made is reported a second later, as the wrapper reports a failed start.
    bool launchEngine(int engine, EngineStart::Way way);
    // The engine's end is told a second later, as for a start that failed, so that the program's
    // engine-end logic goes on.
    void reportNotStarted(NorvaneProcessLib* engine);
    // The run's figures are measured against the set's size from the run's start; the owner
    // knows both before the run begins.
    void setRunTotals(quint64 totalSize, const QDateTime& startedAt);
    // An engine started on its next list carries what it sent before over into its totals, so
    // that the run's figures go on from there.
    static void rollOverSessionCounters(NorvaneProcessLib* engine);

    // The command line of the start by the profile and kind; none, with the missing value traced
    // and logged, when the profile cannot fill it.
    static std::optional<QStringList> commandLineFor(const EngineKind& kind, const RunProfile& profile,
                                                     const EngineStart& start, RunHost& host);

    NorvaneProcessLib* engine(int number) const;
    // 1 or 2; 0 for an engine that is not the run's.
    int engineNumber(const NorvaneProcessLib* engine) const;
    bool isAnyEngineRunning() const;
    // An engine took a list and is neither started on it nor told as not started yet: the run is
    // not over, and the other engine's end must neither end it nor take that list again.
    bool isLaunchAwaited() const { return mLaunchAwaited[0] || mLaunchAwaited[1]; }
    // The engine (1 or 2) took a new list that is not started yet: a retry of its list takes none.
    bool isLaunchAwaited(int engine) const {
        return (engine == 1 || engine == 2) && mLaunchAwaited[engine - 1];
    }
    // An engine's child has ended and its end is not told yet: what it left (its error file, its
    // last lines) is read only then, so the run is not over until it is told.
    bool isEndAwaited() const { return mEndPending[0] || mEndPending[1]; }
    const RunProfile& profile() const { return mProfile; }
    const EngineKind& kind() const { return mKind; }
    RunListFiles& listFiles() { return mListFiles; }
    RunOutput& output() { return mOutput; }
    const RunOutput& output() const { return mOutput; }
    const RunState& state() const { return mState; }
    const RunOutputState& outputState() const { return mOutputState; }
    // The walk's thread until it is deleted after its end.
    QThread* walkThread() const { return mWalkThread; }
    bool isWalking() const;
    bool isWalkComplete() const { return mWalkComplete; }
    // The run was cancelled or has ended: nothing more is to be started for it.
    bool isStopped() const { return mCancelled || mEnded; }

    // The amounts so far: files listed by the walk, lists written and handed to engines, and
    // the files and bytes the engines reported sent (each file once).
    int filesListed() const { return mFilesListed; }
    int listsWritten() const { return mListsWritten; }
    int listsStarted() const { return mListsStarted; }
    int filesSent() const { return mOutput.filesSent(); }
    quint64 bytesSent() const { return mOutput.bytesSent(); }

signals:
    void finished(const TwoEngineRun::Result& result);

private:
    class WalkDelegate;

    void makeEngines();
    void startUnpaused();
    std::optional<QStringList> beginWalk(const QStringList& backupSet);
    void walkEntries(const QStringList& entries);
    void listWritten(const QString& path, int engine, bool firstOfEngine, int fileCount);
    void walkDone(FileListWalk::Outcome outcome, int fileCount, int listsWritten);
    void traceOutcome(FileListWalk::Outcome outcome);
    void restoreListMissing(const QString& listPath);
    void endIfIdle();
    // No child of the engine runs and no end of it waits to be told.
    bool isEngineIdle(int number) const;
    bool isRetryPending() const;

    // NorvaneProcessLibController: the engines tell the run, which tells the host.
    void updateProgress(const QString& text, NorvaneProcessLib* engine) override;
    void getError(const QString& text, NorvaneProcessLib* engine) override;
    void processStartedOfEngine(NorvaneProcessLib*) override {}
    void processFinishedOfEngine(NorvaneProcessLib* engine) override;

    const RunProfile mProfile;
    const EngineKind& mKind;
    RunHost& mHost;
    // The run's own state when the owner lends none.
    std::unique_ptr<RunState> mOwnState;
    std::unique_ptr<RunOutputState> mOwnOutputState;
    RunState& mState;
    RunOutputState& mOutputState;
    RunOutput mOutput;
    RunListFiles mListFiles;
    std::unique_ptr<NorvaneProcessLib> mEngines[2];
    std::optional<Restore> mRestore;
    // A restore's folder line of the list each engine runs.
    QString mRestoreFolder[2];
    // The names of each restore list handed over, by its path, and those no engine could take.
    QHash<QString, int> mRestoreListNames;
    int mNamesNotRestored = 0;
    // The engines that were handed a list of the owner's.
    bool mEngineTaken[2] = {false, false};
    QPointer<QThread> mWalkThread;
    // Set by the owner, read by the walk.
    std::atomic<bool> mCancelled{false};
    bool mWalkComplete = false;
    bool mEnded = false;
    // An engine started whose end has not been told yet: its child may be gone already, but the
    // program has not decided what follows.
    bool mEndPending[2] = {false, false};
    bool mLaunchAwaited[2] = {false, false};
    int mFilesListed = 0;
    int mListsWritten = 0;
    // Lists handed to an engine; the next one to hand over is this number.
    int mListsStarted = 0;
};

Q_DECLARE_METATYPE(TwoEngineRun::Result)
