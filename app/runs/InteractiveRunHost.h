#pragma once

#include "ClearKeyFile.h"
#include "ExclusionRules.h"
#include "InteractiveEngineEnds.h"
#include "InteractiveErrorHost.h"
#include "InteractiveThumbnails.h"
#include "RestoreJob.h"
#include "RestoreTargetWatch.h"
#include "RunHost.h"
#include "RunOutputState.h"
#include "RunState.h"
#include "TwoEngineRun.h"

#include <QStringList>

#include <atomic>
#include <memory>

class NorvaneforMacController;

// The application's side of its interactive backups (see RunHost): it makes one TwoEngineRun of
// the application's profile and the account's engine kind per backup, answers the run from the
// controller's session and run state, and holds what the run needs for its lifetime, the private
// key file of an Orka account among it, so that each exit of the run takes it along. The
// controller owns it; everything but the walk's questions happens on the main thread.
class InteractiveRunHost : public RunHost {
public:
    explicit InteractiveRunHost(NorvaneforMacController& controller) : mController(controller) {}
    ~InteractiveRunHost() override;

    // Starts a run of the paths on a worker; a run left from before goes first.
    void start(const QStringList& paths);
    // Starts a restore of the set: the job lists it into the run's lists, the engines restore
    // them into the target; a run left from before goes first. The run's end follows the job's.
    // The record names the set as the user chose it (snapshot paths, not their rebuilt forms).
    // The restore's folder is held open here, from its target.
    void startRestore(const RestoreJob::Setup& setup, const QStringList& restoreSet,
                      const QStringList& chosenSet, const TwoEngineRun::Restore& restore);
    // Starts a version restore: its one list, written already, goes to engine one; there is no
    // listing. A run left from before goes first.
    void startVersionRestore(const QString& listPath, const QString& versionName,
                             const TwoEngineRun::Restore& restore);
    // The current or last restore's listing; null before the first and for a version restore.
    RestoreJob* restoreJob() const { return mRestoreJob.get(); }
    // The walk (or the restore's listing) stops and both engines end; the run's end follows once
    // they have.
    void cancel();
    // The current or last run; null before the first.
    TwoEngineRun* run() const { return mRun.get(); }
    // The state the current or last run keeps, which its engine-end decisions read and change.
    RunState& runState() { return mState; }
    // Its output's totals, the engines' kept error texts among them.
    RunOutputState& outputState() { return mOutput; }
    const RunProfile& profile() const { return mProfile; }
    // The engines stop now; their ends follow.
    void stopEngines();
    // The previews of the backups of an Orka account.
    InteractiveThumbnails& thumbnails() { return mThumbnails; }
    // The engine-end decisions of the application's runs.
    const InteractiveEngineEnds& engineEnds() const { return mEnds; }
    // See InteractiveEngineEnds::setWaitScale.
    void setRunWaitScale(double scale) { mEnds.setWaitScale(scale); }

    QString runFilePath(const QString& key) const override;
    void logRunLine(const QString& line) override;
    void stopRun() override;
    void traceRunLine(const QString& line) override;
    QString runAccountName() const override;

    std::optional<QStringList> beginWalk(const QStringList& backupSet) override;
    FileListWalk::RunState walkState(bool withQuota) override;
    bool excludes(const QString& path) override;
    bool excludesFolderItself(const QString& path) override;
    void leftOut(const QString& path, LeftOut why) override;
    void listHandedOver(int engine, int fileCount) override;
    void startFirstList(int engine, const QString& listPath) override;
    void launchFirstList(int engine, const QString& listPath);
    // The list the engine took is measured and trimmed to the free quota, then the engine starts
    // on it the given way.
    void measureListForQuota(int engine, EngineStart::Way way);
    void enumerationDone() override;
    void listNotWritten(int files) override;
    void walkEnded(FileListWalk::Outcome outcome, int fileCount, int listsWritten) override;

    int throttleShare() const override;
    // Whatever paused the transfers before, this session's own pause in the window too: the user
    // asked for this backup now, and a run that sits paused from its start shows nothing.
    void liftPause() override;

    EngineStart prepareEngineStart(int engine, EngineStart::Way way) override;
    QString enginePassword() const override;
    QProcessEnvironment engineProxyEnvironment() const override;
    void engineStarted(NorvaneProcessLib* engine) override;
    void engineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib* engine) override;
    void engineErrorText(const QString& text, NorvaneProcessLib* engine) override;
    void engineEnded(NorvaneProcessLib* engine) override;
    void flushEngineRecords(NorvaneProcessLib* engine) override;
    void requestFileListUpdate(const QString& code) override;

private:
    void makeRun();
    bool usesPrivateKey() const;
    void resetRunState();
    void recordEngines();
    void recordCompletedFiles(const EngineOutputChunk& chunk, int engine);
    void runFinished(const TwoEngineRun::Result& result);
    // The restore's folder is the one the user chose, or the restore stops before it writes more.
    // Watches the restore's folder; false when its path names no folder now.
    bool watchTarget(const TwoEngineRun::Restore& restore);
    TwoEngineRun::Restore heldIn(const TwoEngineRun::Restore& restore) const;
    bool restoreTargetHolds();
    void restoreTargetLost();
    static QString targetLostReason(const QString& target);

    NorvaneforMacController& mController;
    const RunProfile mProfile = RunProfile::application();
    std::unique_ptr<TwoEngineRun> mRun;
    // Made after the run it lists into, and gone before it.
    std::unique_ptr<RestoreJob> mRestoreJob;
    // Counts the runs made: what the walk of a run replaced since tells arrives for none.
    int mGeneration = 0;
    // What the current or last run keeps, lent to it: its decisions, its clean-up and the
    // application's ends read the same values.
    RunState mState;
    RunOutputState mOutput;
    // The run's rules, read by the walk's thread; set before the walk starts and not changed
    // while it goes on.
    ExclusionRules mExclusions;
    // "tskey.txt" of the run's folder while the run lasts.
    ClearKeyFile mKeyFile;
    InteractiveThumbnails mThumbnails;
    RestoreTargetWatch mTargetWatch;
    QString mRestoreTarget;
    // The quota as the main thread last found it, for the walk's thread.
    std::atomic<bool> mQuotaExceeded{false};
    InteractiveErrorHost mErrors{mController, *this};
    InteractiveEngineEnds mEnds{mController, *this, mErrors, mRun, mState, mOutput, mProfile};
};
