#pragma once

#include "EngineOutputChunk.h"
#include "RunHost.h"

// A run's host that does nothing and excludes nothing, for tests that watch only some of a
// run's steps: the program's own hosts must say what each step does, a test host only what it
// records.
class QuietRunHost : public RunHost {
public:
    QString runFilePath(const QString&) const override { return QString(); }
    void logRunLine(const QString&) override {}
    void stopRun() override {}
    void traceRunLine(const QString&) override {}
    QString runAccountName() const override { return QString(); }
    std::optional<QStringList> beginWalk(const QStringList& backupSet) override { return backupSet; }
    FileListWalk::RunState walkState(bool) override { return {}; }
    bool excludes(const QString&) override { return false; }
    bool excludesFolderItself(const QString&) override { return false; }
    void leftOut(const QString&, LeftOut) override {}
    void listHandedOver(int, int) override {}
    void startFirstList(int, const QString&) override {}
    void enumerationDone() override {}
    void listNotWritten(int) override {}
    void walkEnded(FileListWalk::Outcome, int, int) override {}
    int throttleShare() const override { return 100; }
    void liftPause() override {}
    EngineStart prepareEngineStart(int, EngineStart::Way) override { return {}; }
    QString enginePassword() const override { return QString(); }
    QProcessEnvironment engineProxyEnvironment() const override { return {}; }
    void engineStarted(NorvaneProcessLib*) override {}
    void engineOutput(const EngineOutputChunk&, NorvaneProcessLib*) override {}
    void engineErrorText(const QString&, NorvaneProcessLib*) override {}
    void engineEnded(NorvaneProcessLib*) override {}
    void flushEngineRecords(NorvaneProcessLib*) override {}
    void requestFileListUpdate(const QString&) override {}
};
