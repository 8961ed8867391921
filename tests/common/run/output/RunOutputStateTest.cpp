#include "RunOutputState.h"

#include "Clock.h"
#include "LocalZone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

} // namespace

// The figures of each output line measure from the timer's start, which the run keeps in UTC so
// that no line looks the zone up. The time counted is the instants' distance, as the local
// dates' was: a change to or from daylight saving time neither adds nor takes away an hour,
// whether the start is kept as the run keeps it or as a local date.
TEST(RunOutputState, TheElapsedTimeIsTheDistanceOfTheInstantsAcrossADaylightSavingChange) {
    const struct {
        const char* name;
        const char* zone;
        QDateTime start;
        QDateTime now;
        double seconds;
    } cases[] = {
        // 01:59:50 CET to 03:00:10 CEST.
        {"spring forward in Berlin", "Europe/Berlin", utc(2026, 3, 29, 0, 59, 50), utc(2026, 3, 29, 1, 0, 10),
         20},
        // 02:59:50 CEST to 02:00:10 CET: the wall clock goes back.
        {"fall back in Berlin", "Europe/Berlin", utc(2026, 10, 25, 0, 59, 50), utc(2026, 10, 25, 1, 0, 10),
         20},
        // 02:30 CEST to 02:30 CET: the same wall time, an hour apart.
        {"the repeated hour in Berlin", "Europe/Berlin", utc(2026, 10, 25, 0, 30, 0),
         utc(2026, 10, 25, 1, 30, 0), 3600},
        // 01:59 EST to 03:01 EDT.
        {"spring forward in New York", "America/New_York", utc(2026, 3, 8, 6, 59, 0),
         utc(2026, 3, 8, 7, 1, 0), 120},
        {"a day without a change", "Europe/Berlin", utc(2026, 6, 1, 8, 0, 0), utc(2026, 6, 1, 8, 1, 30), 90},
        {"a run over a night with a change", "America/New_York", utc(2026, 11, 1, 3, 0, 0),
         utc(2026, 11, 1, 12, 0, 0), 9 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalZone zone(c.zone);
        Clock::setFixedNow(c.now.toLocalTime());
        for (const QDateTime& start : {c.start, c.start.toLocalTime()}) {
            RunOutputState output;
            output.mElapsedTimerStartDate = start;
            EXPECT_EQ(output.elapsedSeconds(), c.seconds) << start.toString(Qt::ISODate).toStdString();
        }
    }
    Clock::setFixedNow(QDateTime());
    EXPECT_EQ(RunOutputState().elapsedSeconds(), 0) << "no timer, no time";
}
