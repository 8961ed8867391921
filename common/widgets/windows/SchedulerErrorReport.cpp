/*
 * Links the scheduler controller with one error-report form, made on the first request and kept
 * for later ones. Send hands the entries to the controller, whose signals then drive the busy
 * state and close the form once the report is sent.
 */
#include "SchedulerErrorReport.h"

#include "ErrorReportWindow.h"
#include "NorvaneSchedulerController.h"

SchedulerErrorReport::SchedulerErrorReport(NorvaneSchedulerController& scheduler, QObject* parent)
    : QObject(parent), mScheduler(scheduler) {
    connect(&scheduler, &NorvaneSchedulerController::errorReportRequested, this, &SchedulerErrorReport::show);
    connect(&scheduler, &NorvaneSchedulerController::allWindowsClosed, this, [this] {
        if (mWindow)
            mWindow->close();
    });
}

SchedulerErrorReport::~SchedulerErrorReport() = default;

void SchedulerErrorReport::show(const QString& nameLabel, const QString& userName, const QString& subject) {
    // The connections are made only with the window; repeating them for each request would send a
    // report several times.
    if (!mWindow) {
        mWindow = std::make_unique<ErrorReportWindow>();
        ErrorReportWindow* form = mWindow.get();
        connect(form, &ErrorReportWindow::sendErrorReport, &mScheduler,
                [this, form] { mScheduler.sendErrorReport(form->form()); });
        connect(&mScheduler, &NorvaneSchedulerController::errorReportSending, form,
                &ErrorReportWindow::setSending);
        connect(&mScheduler, &NorvaneSchedulerController::errorReportSent, form, &QWidget::close);
    }
    // prepare takes the same three strings in a different order, which the compiler cannot check.
    mWindow->prepare(userName, subject, nameLabel);
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}
