#pragma once

#include <QObject>

#include <memory>

class AppWindows;
class NorvaneforMacController;
class SchedulerErrorReport;
class SchedulerWindow;

// What the windows' controls reach: each signal of the application's windows goes to the
// controller, the login controller or the scheduler's windows, as the program runs them. The
// program makes one; the test that walks every control makes the same, so that a control left
// without a receiver here fails there.
class ShellWiring : public QObject {
    Q_OBJECT
public:
    ShellWiring(AppWindows& windows, NorvaneforMacController& controller, QObject* parent = nullptr);
    ~ShellWiring() override;

    // None until the scheduler asked for its window.
    SchedulerWindow* schedulerWindow() const { return mSchedulerWindow.get(); }
    SchedulerErrorReport& errorReport() { return *mErrorReport; }

signals:
    // The user asked to end the program, with its exit status.
    void quitRequested(int exitCode);

private:
    void connectMainWindow();
    void connectLogin();
    void showSchedulerWindow();

    AppWindows& mWindows;
    NorvaneforMacController& mController;
    std::unique_ptr<SchedulerWindow> mSchedulerWindow;
    std::unique_ptr<SchedulerErrorReport> mErrorReport;
};
