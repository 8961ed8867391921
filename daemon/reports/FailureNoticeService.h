#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class FailureNoticeHost;
class NorvaneScheduleItem;

// The notice of a scheduled job that keeps failing: the per-user failure count the runs and the
// dispatch keep, the notice once the failures have lasted the days the user chose (a window, or
// a desktop notification without one), and the window's actions - the schedule in the monitor,
// the logs, and the error report sent on a thread of its own. The daemon's controller owns it
// and answers what it asks through FailureNoticeHost.
class FailureNoticeService : public QObject {
public:
    explicit FailureNoticeService(FailureNoticeHost& host);

    // A failed scheduled run counts towards the notice; the count begins with the first failure.
    void writeBackupFailureCountToFile(const NorvaneScheduleItem& item, const QString& message);
    // Tells the user once a job has failed for the number of days he chose (7 unless he set it).
    void checkBackupFailurNotification(const NorvaneScheduleItem& item);
    bool resetBackupFailureCount(const NorvaneScheduleItem& item);
    void initializeBackupFailuerWindowDetails(const NorvaneScheduleItem& item, int days,
                                              const QString& message);
    void displayNoScheduledJobsAlert(const QString& user);
    bool isScheduleExistForBackupFailedUser(const QString& user) const;
    // The window's actions.
    void viewScheduleDetails();
    void viewLogFromFailurMessage();
    void sendErorReportFromFailurMessage();
    void closeErrorMsgWindow();
    // The form's Send button: checks the form and sends the report on a thread of its own.
    void sendErrorReport();

    // The user the notice on show is about.
    QString backupFailedUserName;

private:
    FailureNoticeHost& mHost;
    // Set while an error report is on its way.
    std::shared_ptr<std::atomic<bool>> mErrorReportSending = std::make_shared<std::atomic<bool>>(false);
};
