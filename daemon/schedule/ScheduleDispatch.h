#pragma once

#include "NorvaneScheduleItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

class NorvaneDaemonController;

// One schedule check's steps for a stored job: its dispatch to a run when it is due, the move of a
// passed job to its next time, and the refusal of a job whose account cannot take the run. They
// act on the controller's run fields.
class ScheduleDispatch {
public:
    // Whether the schedule check goes on with the next job or ends with this one.
    enum class Check { GoOn, EndCheck };

    explicit ScheduleDispatch(NorvaneDaemonController& controller) : mController(controller) {}

    void clearFieldsForScheduleCheck();
    Check checkScheduleItem(const NorvaneScheduleItem& item);

private:
    void stopContinuousBackupForSchedule();
    Check dispatchScheduleItem(const NorvaneScheduleItem& item);
    void prepareScheduleDispatch(const NorvaneScheduleItem& item);
    void readServerDetailsForSchedule(const NorvaneScheduleItem& item);
    void chooseScheduleSessionFile(const NorvaneScheduleItem& item);
    bool skipScheduleItem(const NorvaneScheduleItem& item);
    void chooseAccountKind();
    void deferScheduleForInteractiveBackup(const NorvaneScheduleItem& item);
    void stopScheduleForQuota();
    Check startScheduleItem(const NorvaneScheduleItem& item);
    void moveOnScheduleItem(const NorvaneScheduleItem& item);
    // The next time of a job whose time has passed; none when the job is to be removed.
    std::optional<QDateTime> passedScheduleTimeMovedOn(const NorvaneScheduleItem& item);
    QDateTime movedOnWithinDay(const NorvaneScheduleItem& item, const QDateTime& candidate,
                               const QDateTime& now);
    bool moveOnPassedJobsOfAccount(const QString& norvaneUser);
    std::optional<QDateTime> timeAfterQuotaStop(const NorvaneScheduleItem& item, const QDateTime& now);
    bool storeScheduleInProgress(const NorvaneScheduleItem& item);
    void refuseScheduleForFailedAccountCheck(const NorvaneScheduleItem& item);
    void endRefusedSchedule();
    void refuseScheduleForMaintenance(const NorvaneScheduleItem& item);
    void refuseScheduleForOldVersion(const NorvaneScheduleItem& item);
    void refuseScheduleForCancelledAccount(const NorvaneScheduleItem& item);
    void refuseScheduleByAccountStatus(const NorvaneScheduleItem& item);
    void refuseScheduleForLoginFailure(const NorvaneScheduleItem& item);
    void removeJobsOfRefusedAccount(const NorvaneScheduleItem& item);

    NorvaneDaemonController& mController;
};
