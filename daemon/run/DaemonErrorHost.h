#pragma once

#include "RunErrorHost.h"

class NorvaneDaemonController;

// The scheduled run's side of the engines' error handling: the controller's run fields and its
// account checks, windows and session logs.
class DaemonErrorHost : public RunErrorHost {
public:
    explicit DaemonErrorHost(NorvaneDaemonController& controller) : mController(controller) {}

    Fields errorFields() override;
    const EngineKind& errorKind() const override;
    const RunProfile& errorProfile() const override;
    bool runCancelled() const override;
    QString toolPath() const override;
    int engineNumber(const NorvaneProcessLib* engine) const override;
    QString errorFilePath(int engine) const override;
    bool handleCancelledAccount(const QString& text) override;
    void closeProgressWindow() override;
    void stopListsAndEngines() override;
    void cleanUpRun() override;
    void lookUpMovedAccount() override;
    void traceLine(const QString& line) override;
    void writeSessionLines(const QStringList& lines) override;
    void writePermissionDeniedFolders() override;

    // Session lines of the run, to the scheduled backup's session log and the run's own file; the
    // last one writes both buffers out.
    static void writeRunSessionLines(const QStringList& lines, const QString& sessionFile);

private:
    NorvaneDaemonController& mController;
};
