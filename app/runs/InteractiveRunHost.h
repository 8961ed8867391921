#pragma once

#include "ClearKeyFile.h"
#include "ExclusionRules.h"
#include "RunHost.h"
#include "RunSentFiles.h"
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
    // The walk stops and both engines end; the run's end follows once they have.
    void cancel();
    // The current or last run; null before the first.
    TwoEngineRun* run() const { return mRun.get(); }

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
    bool usesPrivateKey() const;
    void recordEngines();
    void runFinished(const TwoEngineRun::Result& result);

    NorvaneforMacController& mController;
    const RunProfile mProfile = RunProfile::application();
    std::unique_ptr<TwoEngineRun> mRun;
    // Counts the runs made: what the walk of a run replaced since tells arrives for none.
    int mGeneration = 0;
    // The clean-up's view of the run's state.
    RunState mState;
    RunSentFiles mSent;
    // The run's rules, read by the walk's thread; set before the walk starts and not changed
    // while it goes on.
    ExclusionRules mExclusions;
    // "tskey.txt" of the run's folder while the run lasts.
    ClearKeyFile mKeyFile;
    // The quota as the main thread last found it, for the walk's thread.
    std::atomic<bool> mQuotaExceeded{false};
};
