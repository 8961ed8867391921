#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// The rules of the failure notice: scheduled runs that keep failing are counted per user in a
// small state file, and once they have gone on for the number of days the user chose (7 unless
// set) the daemon shows a notice saying so. This class holds the rules and the notice's texts;
// the controller reads and writes the state file and shows the window.
//
// The state file's keys: "BackuoFailCount" (failures after the first, spelled so),
// "BackupFailUser", "BackupFailureMsg", "ScheduleTime" (the first failure's time) and
// "ViewScheduleDetails" (set by the notice's scheduler link, cleared by the monitor).
class BackupFailureNotice {
public:
    static constexpr int kDefaultDays = 7;

    struct Decision {
        bool show = false;
        bool reset = false;
        // The number of days the notice gives.
        qint64 days = 0;
    };

    // Whole 24-hour days from since to now; 0 without a time or for a time ahead.
    static qint64 wholeDaysSince(const QDateTime& since, const QDateTime& now);
    // The state after one more failure; nothing when nothing is to be written (less than a day
    // after the first failure, or a state of another user).
    static std::optional<QVariantMap> recordFailure(const std::optional<QVariantMap>& state,
                                                    const QString& user, const QString& message,
                                                    const QDateTime& scheduleTime, const QDateTime& now);
    // The days the user chose in the application preferences; 7 when he chose none (0).
    static int thresholdDays(int chosenDays);
    // Whether the notice shows and the count starts again: when the count reached the threshold,
    // or the days did with at least one counted failure. Only 1 to 99 days are shown, and only to
    // a user at the console; the count starts again in any case.
    static Decision decide(const QVariantMap& state, const QString& user, int threshold, const QDateTime& now,
                           bool consoleUser);
    // The count back to 0 and the first failure's time removed; a state of another user stays.
    static std::optional<QVariantMap> stateAfterReset(QVariantMap state, const QString& user);

    static QString windowTitle(bool brandA, const QString& user);
    static QString mainText(qint64 days, const QString& user, const QString& message);
    static QString noJobsText(const QString& user);
    // The sentence that the "error report" link completes.
    static QString assistanceText(bool brandA, const QString& supportAddress);
};
