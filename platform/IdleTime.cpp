#include "IdleTime.h"

#include "ConsoleUser.h"

#include <ctime>

namespace {

qint64 microsecondsNow(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

qint64 wholeSecondsSince(qint64 sinceMicroseconds, clockid_t clock) {
    const qint64 elapsed = microsecondsNow(clock) - sinceMicroseconds;
    return elapsed > 0 ? elapsed / 1000000 : 0;
}

} // namespace

qint64 IdleTime::secondsSinceLastInput() {
    const QVariantMap session = ConsoleUser::sessionProperties();
    if (!session.value("IdleHint").toBool())
        return 0;
    // The monotonic stamp is immune to changes of the wall clock; the wall-clock one is there
    // for a logind that does not give the other.
    const qint64 sinceMonotonic = session.value("IdleSinceHintMonotonic").toLongLong();
    if (sinceMonotonic > 0)
        return wholeSecondsSince(sinceMonotonic, CLOCK_MONOTONIC);
    const qint64 sinceRealtime = session.value("IdleSinceHint").toLongLong();
    if (sinceRealtime > 0)
        return wholeSecondsSince(sinceRealtime, CLOCK_REALTIME);
    return 0;
}
