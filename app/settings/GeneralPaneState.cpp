/*
 * Holds a working copy of the loaded preferences while the general pane is edited; each control's
 * change goes into the copy, and valuesToApply() hands it out. Switching on the cut-off time or
 * the automatic sync returns a text to put to the user, and the answer comes back through the
 * matching "Answered" method. The setting is already on in the copy by then, so a refusal has to
 * be reported to undo it. The auto-pause rate is kept beside the copy and merged in only when the
 * values are applied.
 */
#include "GeneralPaneState.h"

#include "ApplicationPreferences.h"
#include "DaemonPreferences.h"
#include "DateFormat.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"

namespace {

using AP = ApplicationPreferences;
using DP = DaemonPreferences;

// The first entry is also the fallback for an unknown title or frequency, so the order matters.
const QList<std::pair<QString, QString>>& protectionFrequencies() {
    static const QList<std::pair<QString, QString>> titles = {
        {"1", "Real time"}, {"10", "10 Minutes"}, {"30", "30 Minutes"}, {"60", "60 Minutes"}};
    return titles;
}

// 10:15:30.789 becomes 10:15:30.000.
QDateTime wholeSeconds(const QDateTime& time) {
    return time.addMSecs(-time.time().msec());
}

} // namespace

GeneralPaneState::GeneralPaneState(const PreferenceValues& loaded, bool isNewUser)
    : mValues(loaded), mIsNewUser(isNewUser) {
    // A rate of 100 means no throttling, so only a lower one shows the throttle as on.
    mThrottleEnabled = throttle() < 100;
    mStoredIdleRate = int(loaded.daemon.value(DP::kBandwidthThrottleWhileInUse).toLongLong());
    // While auto-pause is off, its control mirrors the ordinary throttle rate.
    mAutoPauseShown = isAutoPauseOn() ? mStoredIdleRate : throttle();
}

PreferenceValues GeneralPaneState::valuesToApply() const {
    PreferenceValues values = mValues;
    // The mirrored rate must not replace the stored one. With 40 stored, an ordinary rate of 70
    // and auto-pause off, the control shows 70 but the applied values keep 40.
    if (isAutoPauseOn())
        values.daemon.insert(DP::kBandwidthThrottleWhileInUse, qint64(mAutoPauseShown));
    return values;
}

bool GeneralPaneState::isCutoffPickerEnabled() const {
    return mValues.user.value(AP::kEnableCutoffTime).toBool();
}

QDateTime GeneralPaneState::cutoffTime() const {
    return mValues.user.value(AP::kCutoffTime).toDateTime();
}

// Switching off also resets the cut-off time to now, so the earlier time is lost; switching on
// keeps the stored time and puts it in the question.
std::optional<QString> GeneralPaneState::cutoffToggled(bool on, const QDateTime& now) {
    mValues.user.insert(AP::kEnableCutoffTime, on);
    if (!on) {
        mValues.user.insert(AP::kCutoffTime, wholeSeconds(now));
        return std::nullopt;
    }
    // A local time of 22:05 reads "10:05:00 PM".
    const QString time = DateFormat::format(cutoffTime().toLocalTime(), "%I:%M:%S %p");
    return PathTemplate::fill(
               TSLocalizedString(QStringLiteral(
                   "You have set '%@' as the cut-off time for the scheduled backup operation. This may "
                   "terminate the scheduled job before it completes.")),
               {time}) +
           QStringLiteral("\n\n");
}

void GeneralPaneState::cutoffAnswered(bool yes, const QDateTime& now) {
    // A refusal is handled as switching off, the reset of the time included.
    if (!yes)
        cutoffToggled(false, now);
}

void GeneralPaneState::setCutoffTime(const QDateTime& time) {
    mValues.user.insert(AP::kCutoffTime, wholeSeconds(time));
}

std::optional<QString> GeneralPaneState::automaticSyncToggled(bool on) {
    mValues.user.insert(AP::kAutomaticSync, on);
    if (!on)
        return std::nullopt;
    return TSLocalizedString(QStringLiteral(
               "Automatically sync files between your computer and Norvane for Linux account with a lag of "
               "30-days "
               "(applicable only for scheduled backups). In other words, if data is removed from your "
               "computer "
               "that was "
               "previously backed up, the corresponding data in your online account is deleted after "
               "30-days. This "
               "is useful in keeping your account size at optimal. As a precautionary measure, in case the "
               "files to "
               "be deleted are greater than 5% of the total account content, you would have to run a manual "
               "sync.*")) +
           QStringLiteral("\n\n") +
           TSLocalizedString(QStringLiteral(
               " Note: Since this may result in automatic deletion of data in your account, set this option "
               "carefully.")) +
           QStringLiteral("\n\n") +
           TSLocalizedString(
               QStringLiteral(" * The percentage mention refers to files considered for deletion in your "
                              "account as a percentage "
                              "of total number of files. The purpose of this percentage based control is to "
                              "avoid large deletion "
                              "of files in your account due to some unforeseen event on your computer.")) +
           QStringLiteral("\n");
}

void GeneralPaneState::automaticSyncAnswered(bool enable) {
    mValues.user.insert(AP::kAutomaticSync, enable);
}

int GeneralPaneState::throttle() const {
    return int(mValues.daemon.value(DP::kBandwidthThrottleOtherwise).toLongLong());
}

// Switching off puts the rate back to 100. Switching on leaves the rate as it is until
// throttleChanged() brings a new one.
void GeneralPaneState::throttleToggled(bool on) {
    mThrottleEnabled = on;
    if (!on)
        throttleChanged(100);
}

void GeneralPaneState::throttleChanged(int rate) {
    mValues.daemon.insert(DP::kBandwidthThrottleOtherwise, qint64(rate));
    // Keeps the mirror in step; with auto-pause on, its rate is independent of this one.
    if (!isAutoPauseOn())
        mAutoPauseShown = rate;
}

bool GeneralPaneState::isAutoPauseOn() const {
    return mValues.daemon.value(DP::kEnableBandwidthThrottle).toBool();
}

void GeneralPaneState::autoPauseToggled(bool on) {
    mValues.daemon.insert(DP::kEnableBandwidthThrottle, on);
    // Switching on starts from the rate read at construction, not from the last one chosen: with
    // 40 loaded, moved to 60, then switched off and on, it is 40 again.
    mAutoPauseShown = on ? mStoredIdleRate : throttle();
}

void GeneralPaneState::autoPauseChanged(int rate) {
    // A change while auto-pause is off is ignored, so the control keeps mirroring the throttle.
    if (isAutoPauseOn())
        mAutoPauseShown = rate;
}

void GeneralPaneState::protectionToggled(bool on) {
    mValues.continuousProtection = on;
}

void GeneralPaneState::protectionFrequencyChosen(const QString& title) {
    // Set first, so that a title without a match leaves real time; "30 Minutes" ends as "30".
    mValues.protectionFrequency = QStringLiteral("1");
    for (const auto& [frequency, shown] : protectionFrequencies()) {
        if (shown == title)
            mValues.protectionFrequency = frequency;
    }
}

QString GeneralPaneState::protectionFrequencyTitle(const QString& frequency) {
    for (const auto& [stored, title] : protectionFrequencies()) {
        if (stored == frequency)
            return title;
    }
    return protectionFrequencies().front().second;
}

bool GeneralPaneState::multipleMacToggled(bool on) {
    mValues.multipleMacOptionChanged = true;
    mValues.multipleMacBackup = on;
    return on;
}

// For a new user this switches the option on each time; for others it flips the current value.
bool GeneralPaneState::multipleMacOptionsSelected() {
    return multipleMacToggled(mIsNewUser || !mValues.multipleMacBackup);
}

// The change no longer counts as made. A new user keeps the value set before, while for others the
// option goes off.
void GeneralPaneState::multipleMacDialogClosed() {
    mValues.multipleMacOptionChanged = false;
    if (!mIsNewUser)
        mValues.multipleMacBackup = false;
}

bool GeneralPaneState::isShowingProgress() const {
    // A missing entry reads as off.
    return mValues.daemon.value(DP::kShowProgressForScheduledJob).toBool();
}

void GeneralPaneState::multipleMacFolderChosen(const QString& folder, const QString& typedName) {
    mValues.multipleMacFolder = folder;
    mValues.multipleMacTypedName = typedName;
}

void GeneralPaneState::setShowProgress(bool on) {
    mValues.daemon.insert(DP::kShowProgressForScheduledJob, on);
}

void GeneralPaneState::setBackupFailDays(int days) {
    mValues.user.insert(AP::kBackupFailTextFieldValue, qint64(days));
}
