#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppWindows;
class NorvaneforMacController;
class ProxyWindow;
class SchedulerErrorReport;
class SchedulerWindow;

// What joins the application's windows to its controllers: each window's request goes to the
// controller that answers it, and the scheduler's windows are made when the scheduler asks for
// them, as is the login window's proxy window. The program's start makes one; a test of the windows makes the
// same, so that it drives the controls as the program has them.
class ApplicationConnections : public QObject {
    Q_OBJECT
public:
    ApplicationConnections(AppWindows& windows, NorvaneforMacController& controller);
    ~ApplicationConnections() override;

    // None until the scheduler first asked for its window.
    SchedulerWindow* schedulerWindow() const { return mSchedulerWindow.get(); }
    // None until the login window's proxy settings were first asked for.
    ProxyWindow* proxyWindow() const;

private:
    void connectMainWindow();
    void connectLogin();
    void showSchedulerWindow();
    void closeSchedulerWindows();
    void showProxyWindow();

    AppWindows& mWindows;
    NorvaneforMacController& mController;
    std::unique_ptr<SchedulerWindow> mSchedulerWindow;
    std::unique_ptr<SchedulerErrorReport> mErrorReport;
    QPointer<ProxyWindow> mProxyWindow;
};
