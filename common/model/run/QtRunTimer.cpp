/*
 * Schedules a step once, with the scale in force at the call: 2.5 seconds at scale 0.5 wait 1250
 * ms.
 */
#include "QtRunTimer.h"

#include <QObject>
#include <QTimer>

void QtRunTimer::after(double seconds, std::function<void()> step) {
    QTimer::singleShot(static_cast<int>(seconds * 1000 * mScale), &mContext, std::move(step));
}
