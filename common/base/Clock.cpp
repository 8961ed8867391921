/*
 * Gives the fixed time while a valid one is set and the system's otherwise, with one mutex held
 * around each read and write so that threads can share it.
 */
#include "Clock.h"

#include <QMutex>

namespace {

struct Fixed {
    QMutex lock;
    QDateTime time;
};

Fixed& fixed() {
    static Fixed instance;
    return instance;
}

} // namespace

QDateTime Clock::now() {
    QMutexLocker locker(&fixed().lock);
    return fixed().time.isValid() ? fixed().time : QDateTime::currentDateTime();
}

QDateTime Clock::nowUtc() {
    QMutexLocker locker(&fixed().lock);
    return fixed().time.isValid() ? fixed().time.toUTC() : QDateTime::currentDateTimeUtc();
}

void Clock::setFixedNow(const QDateTime& time) {
    QMutexLocker locker(&fixed().lock);
    fixed().time = time;
}
