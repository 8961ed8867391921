/*
 * Turns the site's key and value map into a typed schedule request, and translates between the
 * site's day words and the frequency codes with their weekday lists. fromSchedule fills the simple
 * fields first, then lets readCutoff and readSchedule check the values that can make a request
 * invalid. Either of them returning false discards the partly filled object, after a trace line
 * that names the bad value. The parsing helpers are static and keep no state between calls.
 */
#include "WebScheduleRequest.h"

#include "CWUtility.h"
#include "DateFormat.h"
#include "TraceSink.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QList<int> kMondayToFriday = {1, 2, 3, 4, 5};

bool readSchedule(WebScheduleRequest& request, const QMap<QString, QString>& schedule) {
    const QString word = schedule.value(QStringLiteral("SCHSELDAY"));
    const auto frequency = WebScheduleRequest::frequencyOf(word);
    if (!frequency) {
        TraceSink::trace("SET_SCHEDULEJOB: SCHSELDAY \"" + CWUtility::escaped(word) + "\" is no day list");
        return false;
    }
    request.frequency = frequency->first;
    request.weekdays = frequency->second;
    const QString next = schedule.value(QStringLiteral("FREQUENCY"));
    // Only an "Immediate" job may come without a next run.
    if (next.isEmpty() && request.frequency == 0)
        return true;
    request.nextRun = DateFormat::parse(next, "%m-%d-%Y %H:%M:%S");
    if (!request.nextRun.isValid()) {
        TraceSink::trace("SET_SCHEDULEJOB: FREQUENCY \"" + CWUtility::escaped(next) + "\" is no date");
        return false;
    }
    // For "Immediate" a date that was sent must still parse, but it is not kept.
    if (request.frequency == 0)
        request.nextRun = QDateTime();
    return true;
}

// A missing key leaves cutoffGiven false, "0" sets it without a time, and any other text must be a
// valid time of day or the request fails.
bool readCutoff(WebScheduleRequest& request, const QMap<QString, QString>& schedule) {
    const auto found = schedule.constFind(QStringLiteral("CUTOFFTIME"));
    if (found == schedule.constEnd())
        return true;
    request.cutoffGiven = true;
    if (*found == QLatin1String("0"))
        return true;
    request.cutoff = WebScheduleRequest::cutoffTimeOf(*found);
    if (!request.cutoff)
        TraceSink::trace("SET_SCHEDULEJOB: CUTOFFTIME \"" + CWUtility::escaped(*found) +
                         "\" is no time of day");
    return request.cutoff.has_value();
}

} // namespace

std::optional<WebScheduleRequest> WebScheduleRequest::fromSchedule(const QMap<QString, QString>& schedule) {
    WebScheduleRequest request;
    request.remove = schedule.value(QStringLiteral("STATUS")) == QLatin1String("0");
    request.desktopNotification = intValue(schedule.value(QStringLiteral("DESKTOPNOTIFICATION"))) != 0;
    request.emailids = CWUtility::EmailListWebToAppFormate(schedule.value(QStringLiteral("MAILIDS")));
    const int mailOptions = intValue(schedule.value(QStringLiteral("MAILNOTIFYOPTIONS")));
    // Option 2 sets both mail flags, 3 sets sendEmail alone, and every other number, including the
    // 0 of a missing value, sets neither.
    request.sendEmail = mailOptions == 2 || mailOptions == 3;
    request.notifyOnFailure = mailOptions == 2;
    // Left without a value when the key is absent, so the receiver can tell "not sent" from
    // "switched off".
    const auto missed = schedule.constFind(QStringLiteral("STARTMISSEDSCHJOB"));
    if (missed != schedule.constEnd())
        request.startMissedScheduleBackup = intValue(*missed) != 0;
    // The cut-off is checked for removals too, so a malformed one also refuses a request with
    // STATUS "0".
    if (!readCutoff(request, schedule))
        return std::nullopt;
    // A removal skips the day list and the next run, which may therefore be missing or malformed;
    // frequency then keeps its default of 0.
    if (!request.remove && !readSchedule(request, schedule))
        return std::nullopt;
    return request;
}

std::optional<QTime> WebScheduleRequest::cutoffTimeOf(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2}) ([AaPp][Mm])$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int second = match.captured(3).toInt();
    // The pattern limits only the number of digits, so texts such as "13:00:00 PM" or "0:10:00 AM"
    // are refused here.
    if (hour < 1 || hour > 12 || minute > 59 || second > 59)
        return std::nullopt;
    const bool afternoon = match.captured(4).toUpper() == QLatin1String("PM");
    // The remainder maps 12 to 0 before the afternoon's 12 hours are added: "12:30:00 AM" becomes
    // 0:30, "12:30:00 PM" 12:30 and "1:05:00 PM" 13:05.
    return QTime(hour % 12 + (afternoon ? 12 : 0), minute, second);
}

std::optional<std::pair<int, QList<int>>> WebScheduleRequest::frequencyOf(const QString& word) {
    if (word == QLatin1String("Immediate"))
        return std::pair{0, QList<int>()};
    if (word == QLatin1String("Hourly"))
        return std::pair{1, QList<int>()};
    // Must be tested before the digit loop, which would read the same word as frequency 5 with
    // seven days.
    if (word == QLatin1String("1234567"))
        return std::pair{2, QList<int>()};
    if (word == QLatin1String("Monthly"))
        return std::pair{4, QList<int>()};
    // The loop below would accept an empty word as a day list without days.
    if (word.isEmpty())
        return std::nullopt;
    QList<int> days;
    for (const QChar digit : word) {
        if (digit < QLatin1Char('1') || digit > QLatin1Char('7'))
            return std::nullopt;
        // The order of the digits is kept and repeats are dropped: "2242" gives the days 1 and 3,
        // Monday and Wednesday.
        if (!days.contains(digit.unicode() - '1'))
            days.append(digit.unicode() - '1');
    }
    return std::pair{5, days};
}

QString WebScheduleRequest::dayWordOf(int frequency, const QList<int>& weekdays) {
    switch (frequency) {
    case 0:
        return QStringLiteral("Immediate");
    case 1:
        return QStringLiteral("Hourly");
    case 2:
        return QStringLiteral("1234567");
    case 4:
        return QStringLiteral("Monthly");
    // Both codes are spelled out as digits below; frequencyOf itself never returns 3.
    case 3:
    case 5:
        break;
    default:
        return QString();
    }
    QString word;
    // Frequency 3 ignores the given weekdays and yields "23456". For frequency 5 the days 1 and 3
    // give "24", and numbers outside 0 to 6 are skipped.
    for (const int day : frequency == 5 && !weekdays.isEmpty() ? weekdays : kMondayToFriday)
        if (day >= 0 && day <= 6)
            word += QChar('1' + day);
    return word;
}

// Trailing text is ignored, so "12abc" gives 12 and " -3" gives -3. A number too large for an int
// gives 0, just like a text without a number.
int WebScheduleRequest::intValue(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    bool fits = false;
    const int value = match.captured(1).toInt(&fits);
    return fits ? value : 0;
}
