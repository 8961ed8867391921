#pragma once

#include "NorvaneScheduleItem.h"
#include "WMCommand.h"
#include "WebScheduleRequest.h"

#include <QList>
#include <QString>

// "GET_SCHEDULEJOB" sends the account's scheduled backup and its cut-off and missed-run settings;
// "SET_SCHEDULEJOB" changes, adds or removes that job and changes those settings. The job is the
// first of the Schedules archive whose account or user name is the account's. The archive and the
// preference file are shared with the other programs: each is changed under its lock on what it
// holds at that moment, so that another program's change in between is kept. A job that is
// running is not changed. An archive that cannot be read is answered FAILED, never as no job.
class WMScheduleJob : public WMCommand {
public:
    static inline const QString kInProgressText =
        QStringLiteral("Scheduled job could not be updated from the web as a job is already in progress");
    static inline const QString kUnreadableText = QStringLiteral("Scheduled job could not be read");

    WMScheduleJob(const WMUser& user, const WMGetCGIData& data);

    QString PostXMLData() override;

private:
    QString scheduleFields(const QList<NorvaneScheduleItem>& items) const;
    QString UpdateScheduleJobSet() const;
    bool storeJob(const WebScheduleRequest& request, bool* inProgress) const;
    bool storePreferences(const WebScheduleRequest& request) const;
    NorvaneScheduleItem newJob() const;
    qsizetype indexOfJob(const QList<NorvaneScheduleItem>& items) const;

    const WMUser& mUserDetail;
    const WMGetCGIData& mData;
};
