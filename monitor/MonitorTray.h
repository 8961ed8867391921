#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class NorvaneMonitorController;
class MonitorMenuModel;
class ErrorReportWindow;
class SchedulerErrorReport;
class SchedulerWindow;
class SessionLogWindow;

// The monitor's face: a tray icon (StatusNotifierItem with its menu over the bus, or the older
// embedded icon) whose menu renders the controller's menu model, and the alerts, questions and
// the log list the controller asks for. Alerts never block: the tick goes on behind them.
// Without a tray the controller ticks on and the icon is offered again every tick.
class MonitorTray : public QObject {
    Q_OBJECT
public:
    explicit MonitorTray(NorvaneMonitorController& controller, QObject* parent = nullptr);
    ~MonitorTray() override;

    // Fills the menu with the model's items; a chosen item sends its command to the controller.
    static void render(QMenu& menu, const MonitorMenuModel& model, NorvaneMonitorController& controller);
    // The named image, or a drawn mark when the kit has none of that name.
    static QIcon iconNamed(const QString& name);

    QMenu& menu() { return mMenu; }
    QSystemTrayIcon& trayIcon() { return mTray; }
    SessionLogWindow* sessionLogWindow() const { return mLogWindow.get(); }
    SchedulerWindow* schedulerWindow() const { return mSchedulerWindow.get(); }
    ErrorReportWindow* errorReportWindow() const;

private:
    void showWhenTrayAvailable();
    void showMessage(const QString& title, const QString& text);
    void ask(const QString& title, const QString& text, const std::function<void()>& onYes);
    void openUrl(const QUrl& url);
    void viewLog();
    void connectScheduler();
    void showSchedulerWindow();
    bool isSchedulerWindowVisible() const;

    NorvaneMonitorController& mController;
    QMenu mMenu;
    QSystemTrayIcon mTray;
    QTimer mRetry;
    std::unique_ptr<SessionLogWindow> mLogWindow;
    std::unique_ptr<SchedulerWindow> mSchedulerWindow;
    std::unique_ptr<SchedulerErrorReport> mErrorReport;
};
