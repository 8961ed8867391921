#pragma once

#include <QObject>

#include <memory>

class ErrorReportWindow;
class NorvaneSchedulerController;

// The error-report form of a scheduler controller's menu, in the monitor and in the application:
// made when the controller first asks for it, filled for the user the controller names, sent
// through the controller and closed once the report went out.
class SchedulerErrorReport : public QObject {
    Q_OBJECT
public:
    explicit SchedulerErrorReport(NorvaneSchedulerController& scheduler, QObject* parent = nullptr);
    ~SchedulerErrorReport() override;

    // None until the controller asked for the form.
    ErrorReportWindow* window() const { return mWindow.get(); }

private:
    void show(const QString& nameLabel, const QString& userName, const QString& subject);

    NorvaneSchedulerController& mScheduler;
    std::unique_ptr<ErrorReportWindow> mWindow;
};
