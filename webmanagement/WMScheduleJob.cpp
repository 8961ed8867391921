/*
 * Answers the site's schedule requests. For GET_SCHEDULEJOB the archive is read, the account's job
 * is looked up and its fields are joined with settings from the preference file. Any other command
 * goes to UpdateScheduleJobSet, whose result text is wrapped into the reply. The user and the
 * request are held by reference, so both must outlive this object.
 */
#include "WMScheduleJob.h"

#include "ApplicationPreferences.h"
#include "CWUtility.h"
#include "DateFormat.h"
#include "SchedulesArchive.h"
#include "TraceSink.h"
#include "UserDefaults.h"

namespace {

// An archive may hold a job without a time, which has no next run to show.
QString nextRunText(const NorvaneScheduleItem& job) {
    return job.scheduleTime().isValid() ? DateFormat::format(job.scheduleTime(), "%m-%d-%Y %H:%M:%S")
                                        : QString();
}

} // namespace

WMScheduleJob::WMScheduleJob(const WMUser& user, const WMGetCGIData& data) : mUserDetail(user), mData(data) {}

QString WMScheduleJob::PostXMLData() {
    if (mData.mCommand == QLatin1String("GET_SCHEDULEJOB")) {
        const std::optional<QList<NorvaneScheduleItem>> items = SchedulesArchive::readIntact();
        // "No job" would tell the site the user has no schedule, and let it offer to make one.
        if (!items) {
            TraceSink::trace("GET_SCHEDULEJOB: the Schedules archive could not be read; the site is told so");
            return envelope(mData, "<FAILED>" + kUnreadableText + "</FAILED>");
        }
        return envelope(mData, "<SCHEDULE>" + scheduleFields(*items) + "</SCHEDULE>");
    }
    return envelope(mData, "<SET_SCHEDULEJOB>" + UpdateScheduleJobSet() + "</SET_SCHEDULEJOB>");
}

// Reading and changing both use this lookup, so they agree on the job. The position in the list
// decides, not which of the two names matched; -1 means that no job matched.
qsizetype WMScheduleJob::indexOfJob(const QList<NorvaneScheduleItem>& items) const {
    const QString& user = mUserDetail.UserName();
    for (qsizetype index = 0; index < items.size(); ++index)
        if (items.at(index).norvaneUserName() == user || items.at(index).username() == user)
            return index;
    return -1;
}

QString WMScheduleJob::scheduleFields(const QList<NorvaneScheduleItem>& items) const {
    const qsizetype index = indexOfJob(items);
    // Without a job the reply is fixed and the preferences are not read, so the missed-run field
    // is 0 whatever is stored there.
    if (index < 0)
        return QStringLiteral(
            "<STATUS>0</STATUS><DESKTOPNOTIFICATION/><CUTOFFTIME/><STARTMISSEDSCHJOB>0"
            "</STARTMISSEDSCHJOB><MAILIDS></MAILIDS><MAILNOTIFYOPTIONS/><FREQUENCY/><SCHSELDAY/>");
    const NorvaneScheduleItem& job = items.at(index);
    const ApplicationPreferences::Settings settings =
        ApplicationPreferences(UserDefaults::path()).readOrDefaults();
    const ApplicationPreferences::UserSettings user = settings.user(mUserDetail.UserName());
    // A switched-on cut-off without a time is no cut-off the site could show.
    const bool cutoffShown = user.isCutoffEnabled() && user.cutoffTime().isValid();
    // The text "0" tells the site that there is no cut-off.
    const QString cutoff =
        cutoffShown ? DateFormat::format(user.cutoffTime(), "%I:%M:%S %p") : QStringLiteral("0");
    const bool startMissed =
        settings.values().value(ApplicationPreferences::kStartMissedScheduleBackup).toBool();
    // 1 means no mail, whatever the failure switch says; 2 means mail on failure only; 3 means
    // mail is on without that limit.
    const int mailOptions = !job.sendEmailNotification() ? 1 : job.notifyOnFailure() ? 2 : 3;
    // Each arg call fills the lowest-numbered marker left, so the calls must stay in the order of
    // the markers, and the last call fills %6 and %7 together.
    return QStringLiteral("<STATUS>1</STATUS><DESKTOPNOTIFICATION>%1</DESKTOPNOTIFICATION><CUTOFFTIME>%2"
                          "</CUTOFFTIME><STARTMISSEDSCHJOB>%3</STARTMISSEDSCHJOB><MAILIDS>%4</MAILIDS>"
                          "<MAILNOTIFYOPTIONS>%5</MAILNOTIFYOPTIONS><FREQUENCY>%6</FREQUENCY><SCHSELDAY>%7"
                          "</SCHSELDAY>")
        .arg(job.displayDesktopNotification() ? 1 : 0)
        .arg(cutoff)
        .arg(startMissed ? 1 : 0)
        .arg(CWUtility::EmailListAppToWebFormate(job.emailids()).toHtmlEscaped())
        .arg(mailOptions)
        .arg(nextRunText(job), WebScheduleRequest::dayWordOf(job.frequency(), job.selectedDaysForSchedule()));
}
