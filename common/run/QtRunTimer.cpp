/*
 * Turns waits in seconds into single-shot Qt timers; at scale 0.01 a wait of 120 seconds lasts
 * 1200 ms.
 */
#include "QtRunTimer.h"

#include <QObject>
#include <QTimer>
#include <QtGlobal>

double QtRunTimer::scaleFromEnvironment() {
    bool ok = false;
    const double scale = qEnvironmentVariable(kScaleVariable).toDouble(&ok);
    return ok && scale > 0 && scale <= 1 ? scale : 1.0;
}

void QtRunTimer::after(double seconds, std::function<void()> step) {
    QTimer::singleShot(static_cast<int>(seconds * 1000 * mScale), &mContext, std::move(step));
}
