/*
 * Counts failed scheduled backups per user and decides when they have gone on long enough to tell
 * the user. recordFailure() builds up the state, decide() measures it against the threshold from
 * thresholdDays(), and stateAfterReset() ends the streak so that the next failure starts a new
 * one. The functions keep nothing themselves: state and time are passed in and a changed copy
 * comes back, which the caller has to store.
 */
#include "BackupFailureNotice.h"

namespace {

constexpr qint64 kSecondsPerDay = 24 * 60 * 60;
constexpr qint64 kMostDaysShown = 99;

bool shownRange(qint64 days) {
    return days >= 1 && days <= kMostDaysShown;
}

} // namespace

qint64 BackupFailureNotice::wholeDaysSince(const QDateTime& since, const QDateTime& now) {
    if (!since.isValid() || !now.isValid())
        return 0;
    // The division drops the part day, so 47 hours give 1. A time ahead would give a negative
    // number, which is raised to 0.
    return std::max<qint64>(0, since.secsTo(now) / kSecondsPerDay);
}

std::optional<QVariantMap> BackupFailureNotice::recordFailure(const std::optional<QVariantMap>& state,
                                                              const QString& user, const QString& message,
                                                              const QDateTime& scheduleTime,
                                                              const QDateTime& now) {
    if (state && state->contains("ScheduleTime")) {
        // The time compared is that of the first failure and does not move with later ones: a
        // failure 5 hours after it is not counted, one 25 hours after it is.
        if (wholeDaysSince(state->value("ScheduleTime").toDateTime(), now) < 1 ||
            state->value("BackupFailUser").toString() != user)
            return std::nullopt;
        QVariantMap next = *state;
        next["BackuoFailCount"] = state->value("BackuoFailCount").toInt() + 1;
        next["BackupFailUser"] = user;
        next["BackupFailureMsg"] = message;
        return next;
    }
    // Without "ScheduleTime" a new streak begins, whichever user the state names. Other keys, such
    // as "ViewScheduleDetails", are carried over.
    QVariantMap first = state.value_or(QVariantMap());
    first["BackuoFailCount"] = 0;
    first["BackupFailUser"] = user;
    first["BackupFailureMsg"] = message;
    first["ScheduleTime"] = scheduleTime.isValid() ? scheduleTime : now;
    return first;
}

int BackupFailureNotice::thresholdDays(int chosenDays) {
    return chosenDays == 0 ? kDefaultDays : chosenDays;
}

BackupFailureNotice::Decision BackupFailureNotice::decide(const QVariantMap& state, const QString& user,
                                                          int threshold, const QDateTime& now,
                                                          bool consoleUser) {
    Decision decision;
    if (state.value("BackupFailUser").toString() != user || threshold < 1)
        return decision;
    const qint64 count = state.value("BackuoFailCount").toInt();
    const qint64 days = wholeDaysSince(state.value("ScheduleTime").toDateTime(), now);
    // With a threshold of 7, a count of 7 gives 7 days. A count of 3 after 8 days gives 8, and a
    // count of 0 after 8 days gives nothing, as only one failure was recorded.
    if (count >= threshold)
        decision.days = count;
    else if (days >= threshold && count >= 1)
        decision.days = days;
    else
        return decision;
    // Set even when nothing is shown: 120 days lie outside the shown range, yet the count still
    // starts again.
    decision.reset = true;
    decision.show = shownRange(decision.days) && consoleUser;
    return decision;
}

std::optional<QVariantMap> BackupFailureNotice::stateAfterReset(QVariantMap state, const QString& user) {
    if (state.value("BackupFailUser").toString() != user)
        return std::nullopt;
    state["BackuoFailCount"] = 0;
    state.remove("ScheduleTime");
    return state;
}

QString BackupFailureNotice::windowTitle(bool brandA, const QString& user) {
    return QString(brandA ? "Norvane Username : %1" : "Tessary Username : %1").arg(user);
}

QString BackupFailureNotice::mainText(qint64 days, const QString& user, const QString& message) {
    const QString sentence =
        QString("The scheduled backup has not taken place for the past %1 day(s) for the account '%2'.")
            .arg(days)
            .arg(user);
    // The message itself is left out here; the line breaks only move the sentence down.
    if (message == QLatin1String("Login Failure"))
        return "\n\n\n" + sentence;
    if (message.isEmpty())
        return sentence + "\n\nThe most common reason for a scheduled backup not to take place is that the "
                          "computer is shut down at the time of schedule.";
    return sentence + "\n\n" + message;
}

QString BackupFailureNotice::noJobsText(const QString& user) {
    return QString(
               "\nUser: '%1'\n\nYou have not scheduled any backup jobs. To protect your data automatically, "
               "we recommend you to schedule your important files/folder for backup.")
        .arg(user);
}

QString BackupFailureNotice::assistanceText(bool, const QString& supportAddress) {
    return QString("For assistance, email us at %1 or send the").arg(supportAddress);
}
