#pragma once

#include "RunErrorHost.h"

class InteractiveRunHost;
class NorvaneforMacController;

// The application's side of the engines' error handling: its run fields, read through the
// error table's application column, its progress window and its session log. A text that stops
// the run stops it the way the user's cancel does, so that the engines' ends take the run's end.
class InteractiveErrorHost : public RunErrorHost {
public:
    InteractiveErrorHost(NorvaneforMacController& controller, InteractiveRunHost& host)
        : mController(controller), mHost(host) {}

    Fields errorFields() override;
    const EngineKind& errorKind() const override;
    const RunProfile& errorProfile() const override;
    bool runCancelled() const override;
    QString toolPath() const override;
    int engineNumber(const NorvaneProcessLib* engine) const override;
    QString errorFilePath(int engine) const override;
    bool handleCancelledAccount(const QString& text) override;
    void localDiskFull() override;
    void closeProgressWindow() override;
    void stopListsAndEngines() override;
    void cleanUpRun() override;
    void lookUpMovedAccount() override;
    void traceLine(const QString& line) override;
    void writeSessionLines(const QStringList& lines) override;
    void writePermissionDeniedFolders() override;

    // Nothing of the run is retried any more: its window closes now, and its end, once the
    // engines have stopped, gives the reason.
    void stopRunFor(const QString& reason);

private:
    NorvaneforMacController& mController;
    InteractiveRunHost& mHost;
};
