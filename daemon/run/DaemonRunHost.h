#pragma once

#include "RunHost.h"
#include "WalkStateSnapshot.h"

#include <QTimer>

class NorvaneDaemonController;

// The daemon's side of its runs (see RunHost): the path table, the daemon's session and trace
// logs, the walk's rules and the run's state, the account values of an engine start, and the
// controller's engine-end handling. The controller owns it; it reads and changes the controller's
// run fields, on the main thread unless RunHost says otherwise.
class DaemonRunHost : public RunHost {
public:
    explicit DaemonRunHost(NorvaneDaemonController& controller);

    // Publishes the run's stop state for the walk; the main thread does it where the state may
    // have changed, and every so often while the walk goes on.
    void publishWalkState();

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
    // The run marks its walk done in the state the daemon reads; nothing else is due.
    void enumerationDone() override {}
    void listNotWritten(int files) override;
    void walkEnded(FileListWalk::Outcome outcome, int fileCount, int listsWritten) override;

    int throttleShare() const override;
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
    FileListWalk::RunState currentWalkState() const;

    NorvaneDaemonController& mController;
    WalkStateSnapshot mWalkState;
    QTimer mWalkStateRefresh;
};
