/*
 * Carries out a schedule change in two steps, the job in the Schedules archive first and the
 * preferences second. The request is parsed before anything is touched, and storePreferences runs
 * only when storeJob succeeded. A FAILED reply can therefore also come after the job itself was
 * changed.
 */
#include "WMScheduleJob.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "DictionaryFile.h"
#include "PathTemplate.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"
#include "UserDefaults.h"

namespace {

const QString kFailed = QStringLiteral("FAILED");

QString textOf(const QVariantMap& details, const QString& key) {
    return details.value(key).toString();
}

// The login details keep the switch as a word or as a boolean.
QString sslWordOf(const QVariant& value) {
    // QVariant would turn a boolean into "true" or "false", while the job is given YES or NO.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    return value.toString();
}

void applyRequest(NorvaneScheduleItem& job, const WebScheduleRequest& request) {
    job.setDisplayDesktopNotification(request.desktopNotification);
    job.setEmailids(request.emailids);
    job.setSendEmailNotification(request.sendEmail);
    job.setNotifyOnFailure(request.notifyOnFailure);
    job.setFrequency(request.frequency);
    // With another frequency the job keeps the days it had.
    if (request.frequency == 5)
        job.setSelectedDaysForSchedule(request.weekdays);
    // Frequency 0 takes the present moment as its time; the others use the run time worked out in
    // the request.
    job.setScheduleTime(request.frequency == 0 ? Clock::now() : request.nextRun);
}

} // namespace

QString WMScheduleJob::UpdateScheduleJobSet() const {
    const std::optional<WebScheduleRequest> request = WebScheduleRequest::fromSchedule(mData.mScheduleJob);
    if (!request)
        return kFailed;
    bool inProgress = false;
    if (!storeJob(*request, &inProgress)) {
        // The flag tells a running job, which gets its own text, from the other failures, which
        // get the bare word.
        if (!inProgress)
            return kFailed;
        TraceSink::trace(kInProgressText);
        return "FAILED:" + kInProgressText;
    }
    return storePreferences(*request) ? QStringLiteral("SUCCESS") : kFailed;
}

NorvaneScheduleItem WMScheduleJob::newJob() const {
    const QVariantMap& details = mUserDetail.UserInfo();
    NorvaneScheduleItem job;
    job.setScheduleType(0);
    job.setStatus(0);
    job.setUsername(textOf(details, "Username"));
    job.setUserAtServer(textOf(details, "UserAtServer"));
    job.setServerName(textOf(details, "serverName"));
    const QString accountName = textOf(details, "NorvaneUsername");
    // Username stands in for a missing account name, as indexOfJob compares this field too.
    job.setNorvaneUserName(accountName.isEmpty() ? textOf(details, "Username") : accountName);
    job.setPassword(textOf(details, "Password"));
    job.setSSL(sslWordOf(details.value("SSL")));
    // The account's name becomes part of this path, which is why storeJob checks it before newJob
    // can run.
    job.setProcessReferenceFile(
        PathTemplate::fill(TSLocalizedString(QStringLiteral("BackupsetPath")), {mUserDetail.UserName()}));
    return job;
}

bool WMScheduleJob::storeJob(const WebScheduleRequest& request, bool* inProgress) const {
    if (!PathTemplate::isPlainName(mUserDetail.UserName())) {
        TraceSink::trace("SET_SCHEDULEJOB: the account's name cannot name its files; nothing is changed");
        return false;
    }
    bool refused = false;
    const bool stored = SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        // The job is looked up inside the callback because an index from an earlier read might no
        // longer fit the list.
        const qsizetype index = indexOfJob(items);
        if (index >= 0 && items.at(index).statusString() == QLatin1String("In progress")) {
            refused = *inProgress = true;
            return false;
        }
        if (request.remove) {
            if (index >= 0)
                items.removeAt(index);
            // With no job to remove, the callback reports that nothing changed.
            return index >= 0;
        }
        // An existing job keeps the fields that applyRequest does not set, such as its password,
        // but moves to the end: changing A in A, B, C leaves B, C, A.
        NorvaneScheduleItem job = index >= 0 ? items.takeAt(index) : newJob();
        applyRequest(job, request);
        items.append(job);
        return true;
    });
    return stored && !refused;
}

bool WMScheduleJob::storePreferences(const WebScheduleRequest& request) const {
    // With neither setting given, the preference file is not touched and the step counts as done.
    if (!request.cutoffGiven && !request.startMissedScheduleBackup)
        return true;
    const QString& user = mUserDetail.UserName();
    return DictionaryFile(UserDefaults::path()).change([&](QVariantMap& values) {
        // An account the preference file does not know yet gets no entry from the site.
        if (request.cutoffGiven && values.contains(user)) {
            // toMap returns a copy, so the changed entry has to be inserted again below.
            QVariantMap entry = values.value(user).toMap();
            // A cut-off given without a time switches it off and leaves the stored time alone. One
            // with a time switches it on and stores that time under today's date.
            entry.insert(ApplicationPreferences::kEnableCutoffTime, request.cutoff.has_value());
            if (request.cutoff)
                entry.insert(ApplicationPreferences::kCutoffTime,
                             QDateTime(Clock::now().date(), *request.cutoff, Qt::LocalTime));
            values.insert(user, entry);
        }
        // This tests whether a value was given, so a given false is stored too.
        if (request.startMissedScheduleBackup)
            values.insert(ApplicationPreferences::kStartMissedScheduleBackup,
                          *request.startMissedScheduleBackup);
        return true;
    });
}
