#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

#include <optional>

// The schedule the site sends with "SET_SCHEDULEJOB", checked whole before anything is stored:
// a value that does not read as the site's forms (a day list with other characters than 1 to 7,
// a time of day that is no 12-hour time, a next run that is no date) makes the whole request
// invalid, so that a bad request never stores half of itself.
struct WebScheduleRequest {
    // STATUS "0": the user's job is removed.
    bool remove = false;
    bool desktopNotification = false;
    // The addresses in the schedules' form, "," between them.
    QString emailids;
    bool sendEmail = false;
    bool notifyOnFailure = false;
    int frequency = 0;
    // For frequency 5: 0 Sunday ... 6 Saturday, in the site's order.
    QList<int> weekdays;
    // The next run; invalid for "Immediate", which runs at once.
    QDateTime nextRun;
    // Not given: the cut-off stays as it is; given without a time ("0"): it is switched off.
    bool cutoffGiven = false;
    std::optional<QTime> cutoff;
    std::optional<bool> startMissedScheduleBackup;

    // None when a value is not of its form.
    static std::optional<WebScheduleRequest> fromSchedule(const QMap<QString, QString>& schedule);

    // "h:m:s AM" or "h:m:s PM" of a 12-hour clock: 12 AM is hour 0, 12 PM hour 12.
    static std::optional<QTime> cutoffTimeOf(const QString& text);
    // The frequency code of a SCHSELDAY word, with the weekdays of a day list.
    static std::optional<std::pair<int, QList<int>>> frequencyOf(const QString& word);
    // The SCHSELDAY word of a job: the day digits for its weekdays, Monday to Friday for a
    // weekday job or a day job without days.
    static QString dayWordOf(int frequency, const QList<int>& weekdays);
    // The leading whole number of the text, 0 when there is none, as the site's numbers are read.
    static int intValue(const QString& text);
};
